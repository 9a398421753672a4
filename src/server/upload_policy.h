// Which requests to /api/ the class server takes: a pure table from what a request shows before
// its body is read to an acceptance, or a status and a reason. The first rule that matches
// decides, so the order below is the order a refusal is explained in.
#pragma once

#include <cstdint>
#include <string>

namespace talmiro {

enum class ApiCall { Scores, Started, Words, Other };

struct UploadFacts {
    bool post = true;
    bool get = false;  // GET or HEAD: the only way the class's word list is asked for
    ApiCall call = ApiCall::Scores;
    bool sameOrigin = true;
    bool classCodeGiven = true;
    bool classCodeRight = true;
    // Wrong class codes from this address are being braked (a right one is still taken).
    bool wrongCodesBraked = false;
    // Query arguments beside the class code that an upload does not take.
    bool unknownArguments = false;
    // The word list the upload names, its lesson's (none named: the built-in list, as an older
    // page sends). A name is "sha256:" and the 64 hex digits of the list file's digest.
    bool listNamed = false;
    bool listNameWellFormed = true;
    // The named list is the built-in one, or one this server has taught since it started.
    bool listTaught = true;
    // The score folder keeps a copy of the named list (a list taught before a restart); looked
    // up only for a well-formed name, so no other text ever becomes a path.
    bool listCopyKept = false;
    bool fileNameHeader = false;  // Content-Disposition
    bool lengthGiven = true;
    bool chunked = false;
    bool compressed = false;
    bool uploadType = true;  // application/octet-stream or text/plain
    std::uint64_t length = 0;
    std::uint64_t maxLength = 16 * 1024;
    // The address has sent as many uploads as a class behind one address needs in a minute.
    bool addressOverRate = false;
    bool folderFull = false;
};

struct UploadDecision {
    int status = 0;  // 0: go on (the body is read, then checked as a score file)
    std::string reason;
    bool brakeWrongCode = false;  // the refusal is a wrong class code, to be braked

    bool accepted() const { return status == 0; }
};

UploadDecision decideUpload(const UploadFacts& facts);

// Which uploads under one login are taken: a few per lesson, not a flood under one name.
struct StoreFacts {
    int uploadsOfNameLastHour = 0;
    int maxUploadsOfNamePerHour = 30;
};

UploadDecision decideStore(const StoreFacts& facts);

}  // namespace talmiro
