/*
 * Decides from plain facts whether a request goes on, without doing any lookup or reading itself.
 * decideUpload runs its checks in a fixed order, from method, origin and class code to the named
 * list, the upload's form and size, and the load limits; the first failure returns. decideStore is
 * a separate limit on uploads under one name. A default UploadDecision, with status 0, means go
 * on.
 */
#include "server/upload_policy.h"

namespace talmiro {

namespace {

UploadDecision refuse(int status, std::string reason) {
    return {status, std::move(reason), false};
}

}  // namespace

UploadDecision decideUpload(const UploadFacts& f) {
    // Words needs GET or HEAD and the other calls need POST. This comes before the test for Other,
    // so a GET of an unknown page gets 405, not 404.
    if (f.call == ApiCall::Words ? !f.get : !f.post) {
        return refuse(405, f.call == ApiCall::Words ? "the word list is fetched, not sent"
                                                    : "score files are sent, not fetched");
    }
    if (!f.sameOrigin) {
        return refuse(403, "the request came from a page of another site");
    }
    if (!f.classCodeGiven) {
        return refuse(403, "no class code: open the lesson at the address the teacher gave");
    }
    // The right code is always taken: the address may be a whole classroom's. Only further
    // wrong ones are braked, and counted rather than logged one by one.
    if (!f.classCodeRight) {
        if (f.wrongCodesBraked) {
            return refuse(429, "too many wrong class codes: wait a moment and try again");
        }
        UploadDecision d = refuse(403, "wrong class code");
        // Only this refusal sets the flag; a wrong code that is already braked returns 429 without
        // it.
        d.brakeWrongCode = true;
        return d;
    }
    if (f.call == ApiCall::Other) {
        return refuse(404, "no such page");
    }
    // These two calls end here, so the list, length and rate facts below are not looked at for
    // them.
    if (f.call == ApiCall::Started || f.call == ApiCall::Words) {
        return {};
    }
    if (f.unknownArguments || f.fileNameHeader) {
        return refuse(400,
                      "no file name or path is taken: the server names the file from its first "
                      "line");
    }
    if (f.listNamed && !f.listNameWellFormed) {
        return refuse(400,
                      "a word list is named as sha256: and the 64 hex digits of its file's "
                      "digest");
    }
    // Its word numbers would be read against the wrong words.
    if (f.listNamed && !f.listTaught && !f.listCopyKept) {
        return refuse(409,
                      "this lesson was taught from a word list the class server has no copy "
                      "of: keep your copy and tell the teacher");
    }
    // The size test below means something only once a length was given.
    if (f.chunked || !f.lengthGiven) {
        return refuse(411, "an upload must give its length");
    }
    if (f.compressed) {
        return refuse(415, "a score file is sent as it is, not compressed");
    }
    if (!f.uploadType) {
        return refuse(415, "a score file is sent as application/octet-stream");
    }
    // The limit itself is allowed: with the default, 16384 bytes pass and 16385 do not.
    if (f.length > f.maxLength) {
        return refuse(413, "a score file is at most 16 KiB");
    }
    if (f.addressOverRate) {
        return refuse(429, "too many uploads from this address: wait a minute and send again");
    }
    if (f.folderFull) {
        return refuse(507, "the score folder has reached its size limit: tell the teacher");
    }
    return {};
}

UploadDecision decideStore(const StoreFacts& f) {
    // With the default limit, a count of 29 is let through and 30 is refused.
    if (f.uploadsOfNameLastHour >= f.maxUploadsOfNamePerHour) {
        return refuse(429, "too many uploads under this name in the last hour");
    }
    return {};
}

}  // namespace talmiro
