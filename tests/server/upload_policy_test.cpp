// The upload policy rule by rule: each row changes one fact of an acceptable upload and names
// the answer, so that a rule dropped or moved shows as its own row.
#include "server/upload_policy.h"

#include <gtest/gtest.h>

#include <functional>

namespace talmiro {
namespace {

// One case of the table: `change` is applied to an UploadFacts built from its defaults with a
// length of 5000, and the decision must then carry `status` and a reason that contains
// `reasonPart`. Status 0 means the upload is let through. The empty `reasonPart` beside it matches
// whatever the reason says, since an empty string is found at position 0 of every string.
struct Row {
    const char* rule;
    // Edits the facts in place, so a row spells out only what differs from the accepted upload and
    // can change several facts when a rule depends on them together.
    std::function<void(UploadFacts&)> change;
    int status;
    const char* reasonPart;
};

// The table relies on the defaults of UploadFacts describing an accepted upload. The first row
// changes nothing and expects 0, so a default that moved would show there, and the rows after it
// could no longer be read as one rule each.
TEST(UploadPolicy, EachRuleOnItsOwn) {
    const Row rows[] = {
        {"an acceptable upload", [](UploadFacts&) {}, 0, ""},
        {"fetched, not sent", [](UploadFacts& f) { f.post = false; }, 405, "not fetched"},
        {"from a page of another site", [](UploadFacts& f) { f.sameOrigin = false; }, 403,
         "another site"},
        {"no class code", [](UploadFacts& f) { f.classCodeGiven = false; }, 403, "no class code"},
        {"a wrong class code", [](UploadFacts& f) { f.classCodeRight = false; }, 403,
         "wrong class code"},
        {"a wrong class code while braked",
         [](UploadFacts& f) {
             // With the brake on, a wrong code is answered 429 instead of 403. The next row sets
             // the brake alone and shows that a right code still passes.
             f.classCodeRight = false;
             f.wrongCodesBraked = true;
         },
         429, "too many wrong class codes"},
        {"the right code from a braked address", [](UploadFacts& f) { f.wrongCodesBraked = true; },
         0, ""},
        {"another address below /api/", [](UploadFacts& f) { f.call = ApiCall::Other; }, 404,
         "no such page"},
        {"a lesson's start takes no body rules",
         [](UploadFacts& f) {
             // Only the call differs from the rows that give 411 for no length and 415 for another
             // type, so those rules must not apply to it.
             f.call = ApiCall::Started;
             f.lengthGiven = false;
             f.uploadType = false;
         },
         0, ""},
        {"a file name in the query", [](UploadFacts& f) { f.unknownArguments = true; }, 400,
         "no file name or path"},
        {"a file name in a header", [](UploadFacts& f) { f.fileNameHeader = true; }, 400,
         "no file name or path"},
        {"chunked", [](UploadFacts& f) { f.chunked = true; }, 411, "give its length"},
        {"no length", [](UploadFacts& f) { f.lengthGiven = false; }, 411, "give its length"},
        {"compressed", [](UploadFacts& f) { f.compressed = true; }, 415, "not compressed"},
        {"another type", [](UploadFacts& f) { f.uploadType = false; }, 415,
         "application/octet-stream"},
        {"one byte over the limit", [](UploadFacts& f) { f.length = f.maxLength + 1; }, 413,
         "16 KiB"},
        {"exactly the limit", [](UploadFacts& f) { f.length = f.maxLength; }, 0, ""},
        {"a flood from one address", [](UploadFacts& f) { f.addressOverRate = true; }, 429,
         "too many uploads from this address"},
        {"a full folder", [](UploadFacts& f) { f.folderFull = true; }, 507, "size limit"},
        {"a list neither taught in this run nor kept",
         [](UploadFacts& f) {
             // The default facts have no kept copy, hence 409. The next row adds only
             // `listCopyKept` and is accepted.
             f.listNamed = true;
             f.listTaught = false;
         },
         409, "no copy"},
        {"a list taught before a restart, its copy kept",
         [](UploadFacts& f) {
             f.listNamed = true;
             f.listTaught = false;
             f.listCopyKept = true;
         },
         0, ""},
        {"a list named in another form",
         [](UploadFacts& f) {
             // This list is also untaught and without a copy, which alone would give 409. The 400
             // shows that the form of the name is judged first.
             f.listNamed = true;
             f.listNameWellFormed = false;
             f.listTaught = false;
         },
         400, "64 hex digits"},
        // An older page names no list: its lesson taught the built-in words.
        {"no list named", [](UploadFacts& f) { f.listTaught = false; }, 0, ""},
        {"the word list fetched",
         [](UploadFacts& f) {
             // A fetch is described by both flags, `post` off and `get` on. Length and type are
             // cleared because a fetch brings no body, and it must pass without them.
             f.call = ApiCall::Words;
             f.post = false;
             f.get = true;
             f.lengthGiven = false;
             f.uploadType = false;
         },
         0, ""},
        {"the word list sent", [](UploadFacts& f) { f.call = ApiCall::Words; }, 405,
         "fetched, not sent"},
        {"the word list without the class code",
         [](UploadFacts& f) {
             f.call = ApiCall::Words;
             f.post = false;
             f.get = true;
             f.classCodeGiven = false;
         },
         403, "no class code"},
        {"the word list with a wrong class code",
         [](UploadFacts& f) {
             f.call = ApiCall::Words;
             f.post = false;
             f.get = true;
             f.classCodeRight = false;
         },
         403, "wrong class code"},
        // The order of the rules: the first that matches explains the refusal.
        {"an unknown list before a bad body",
         [](UploadFacts& f) {
             // Two rules are broken at once: alone, the list gives 409 and the length 413, so 409
             // proves that the list is judged first.
             f.listNamed = true;
             f.listTaught = false;
             f.length = f.maxLength + 1;
         },
         409, "word list"},
        {"a wrong code before a bad body",
         [](UploadFacts& f) {
             f.classCodeRight = false;
             f.compressed = true;
         },
         403, "wrong class code"},
        {"another site before the code",
         [](UploadFacts& f) {
             // Both faults answer 403, so only the reason tells which rule spoke. The check of
             // `brakeWrongCode` below also expects false here, although the code is wrong.
             f.sameOrigin = false;
             f.classCodeRight = false;
         },
         403, "another site"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        UploadFacts facts;
        // Set before the row's change, so that the two rows about the limit can replace it with
        // `maxLength` or one byte more.
        facts.length = 5000;
        row.change(facts);
        const UploadDecision decision = decideUpload(facts);
        EXPECT_EQ(decision.status, row.status);
        EXPECT_NE(decision.reason.find(row.reasonPart), std::string::npos) << decision.reason;
        // The flag must be set only when the answer is 403 for a wrong class code. The status
        // alone would not do, as another site and an absent code also give 403, and a wrong code
        // already braked gives 429 with the flag off.
        EXPECT_EQ(decision.brakeWrongCode,
                  row.status == 403 && std::string(row.reasonPart) == "wrong class code");
    }
}

// With 29 uploads in the last hour the next is still taken, with 30 it is refused, so the limit
// lies exactly between them; 0 and 31 check a value further out on either side.
TEST(UploadPolicy, ANameIsTakenAFewTimesAnHourNotMore) {
    for (int sent : {0, 29, 30, 31}) {
        StoreFacts facts;
        facts.uploadsOfNameLastHour = sent;
        EXPECT_EQ(decideStore(facts).status, sent < 30 ? 0 : 429) << sent;
    }
}

}  // namespace
}  // namespace talmiro
