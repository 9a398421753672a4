// The class server and a teacher's word list, driven by real HTTP clients over loopback: the
// list served to the class's pages, and uploads that name the list their lesson taught, each
// kept with a record of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "data/word_list_file.h"
#include "data/word_table.h"
#include "lessons/word_list_check.h"
#include "lessons/word_preview.h"
#include "raw_connection.h"
#include "records/file_ops.h"
#include "records/save_record.h"
#include "records/save_record_store.h"
#include "server/report_access.h"
#include "server/served_words.h"
#include "server/upload_details.h"
#include "server/word_list_pages.h"
#include "server_fixture.h"

namespace talmiro::testing {
namespace {

// The first `words` built-in words under a title of their own.
std::string teachersList(int words = 3, const std::string& title = "Unit 4: people and jobs") {
    WordTable table;
    ClassDescriptions descriptions;
    loadWordTable(table, descriptions);
    // The sentinel word ends the table, and entry 0 is not a word of the list: with `words` 3 it
    // goes into entry 4, and entries 1 to 3 are written. Lists of different counts therefore
    // differ in bytes and in digest, which the tests use to get several lists.
    table[words + 1].word = std::string(kSentinelWord);
    return writeWordList(table, title);
}

const std::string kBadList =
    "word,root,affix,affix kind,word class,second class,hint\r\n"
    "REDO,DO,RE,prefix,verb,,#\r\n"
    "ODD,O,D,sideways,verb,,#\r\n";

// A class server that runs with a teacher's list of three words, over a folder of its own.
// `listBytes` must stay declared above `served`, since members are initialised in that order and
// `served` is checked from those bytes. A test that needs another list has to stop the server,
// change `settings` and start it again.
struct WordListServerTest : ::testing::Test, ServerFixture {
    std::string listBytes = teachersList();
    ServedWordListRead served = checkServedWordList(listBytes, "unit4.csv");

    // The list is asserted first: a fatal failure here makes the framework skip the test's body,
    // so no test runs against a server that has no list. The settings have to be filled before
    // start().
    void SetUp() override {
        ASSERT_TRUE(served.ok) << served.report;
        settings.words = served.list;
        settings.builtInListDigest = builtInWordListDigest();
        start();
    }

    // uploadPath() already carries a query, so `query` is either empty or begins with "&", as in
    // "&list=" and a digest.
    httplib::Result upload(const std::string& body, const std::string& query) {
        return client().Post(uploadPath() + query, body, "application/octet-stream");
    }

    // The path follows from the digest of the score file, so a test finds the record without
    // asking the server. Pass the score file alone: with the replies sent after it the digest, and
    // so the path, would be another.
    std::filesystem::path recordOf(const std::string& body) {
        return folder.path() / ".talmiro" / saveRecordPath(sha256Digest(body));
    }
};

TEST_F(WordListServerTest, ThePageFetchesTheClassListWithTheClassCodeOnly) {
    auto list = client().Get("/api/words?class=" + std::string(kClassCode));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_EQ(list->body, listBytes);
    EXPECT_EQ(list->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    // The teacher can change the class's list while the server runs, so a copy kept by the browser
    // could teach an old list under the same address.
    EXPECT_EQ(list->get_header_value("Cache-Control"), "no-store");
    // The page names its list by this digest when it uploads, so it has to be the digest of
    // exactly the bytes served.
    EXPECT_EQ(list->get_header_value("X-Talmiro-List-Digest"), sha256Digest(listBytes));

    struct Case {
        const char* what;
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"no class code", "/api/words", 403},
        {"a wrong class code", "/api/words?class=wrong000", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = client().Get(c.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        // The header row of the list begins with "word,", so its absence shows that the refusal
        // did not bring the list along.
        EXPECT_EQ(result->body.find("word,"), std::string::npos);
    }
    // The right class code goes with it, so that the 405 can only be about the method.
    auto sent = client().Post("/api/words?class=" + std::string(kClassCode), "x", "text/plain");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 405);
}

// Each case has a login of its own, which gives it its own score file, file name and record, so
// that no case can pass on what an earlier one left in the folder.
TEST_F(WordListServerTest, EachUploadIsKeptWithTheRecordOfItsList) {
    struct Case {
        const char* what;
        std::string login;
        std::string query;
        std::string digest;
        std::string title;
        bool builtIn;
    };
    const Case cases[] = {
        {"the served list", "ANNA", "&list=" + served.list.digest, served.list.digest,
         "Unit 4: people and jobs", false},
        {"the built-in list by its digest", "BORIS", "&list=" + builtInWordListDigest(),
         builtInWordListDigest(), std::string(kBuiltInListTitle), true},
        // An older page names no list: it teaches the built-in words.
        {"no list named", "CLARA", "", builtInWordListDigest(), std::string(kBuiltInListTitle),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = scoreFile(c.login, "OPE", 5);
        auto result = upload(file, c.query);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 201) << result->body;
        const Result<SaveRecord> read = readSaveRecord(fileContent(recordOf(file)));
        ASSERT_TRUE(read.has_value()) << (read ? "" : read.error());
        const SaveRecord& record = read.value();
        EXPECT_EQ(record.scoreFileName, scoreFileNameOnDisk(file));
        // The same digest gives the record its path in recordOf(), so file and record are tied by
        // content as well as by name.
        EXPECT_EQ(record.scoreFileDigest, sha256Digest(file));
        EXPECT_EQ(record.list.digest, c.digest);
        EXPECT_EQ(record.list.title, c.title);
        EXPECT_EQ(record.list.builtIn, c.builtIn);
        EXPECT_EQ(record.display, "browser");
        EXPECT_EQ(record.sender, "127.0.0.1");
        // The moment of arrival can't be known beforehand, so only the form is checked: 25
        // characters, a time to the second with its offset from UTC.
        EXPECT_EQ(record.arrivedAt.size(), std::string("2026-12-25T09:41:56+01:00").size())
            << record.arrivedAt;
    }
}

// A page sends the lesson's replies after the score file (`details`: their length): the file is
// stored byte for byte without them, and its record holds every reply. Replies that do not
// read never cost the student the file; a length beyond the upload is refused.
TEST_F(WordListServerTest, RepliesSentAfterTheFileAreKeptInItsRecord) {
    SaveRecord sent;
    // Word 1 has an empty reply between two others, which must come back as a reply of its own and
    // not vanish. Word 2 is unfinished, has no class replies and carries -1 where word 1 has its
    // 15230 milliseconds.
    sent.words = {{1, {"1", "2"}, {"3", "", "2"}, true, 15230}, {2, {"0"}, {}, false, -1}};
    const std::string replies = saveDetailsText(sent);
    // `sent` has neither times nor an ending, so its text starts straight with the first word. The
    // cases below depend on this: an ending in the text would hide what the query says about it.
    ASSERT_EQ(replies.substr(0, 6), "word: ");
    struct Case {
        const char* what;
        std::string login;
        std::string details;
        std::string closed;
        std::size_t words;
        LessonEnding ending;
    };
    // The last row has the shape of a word line, but with "one" where a number belongs. It expects
    // no words and an unknown ending, yet the same 201 as the others.
    const Case cases[] = {
        {"replies", "EMIL", replies, "", 2, LessonEnding::Unknown},
        {"replies of a closed page", "FRIDA", replies, "&closed=1", 2, LessonEnding::PageClosed},
        {"no replies yet", "GUS", "", "", 0, LessonEnding::Unknown},
        {"replies that do not read", "HANNA", "word: one; affix: 1\n", "", 0,
         LessonEnding::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = scoreFile(c.login, "OPE", 5);
        // The replies are joined to the end of the file, and `details` is the length of that tail,
        // so the server has to cut the body that many bytes before its end. With no replies it is
        // 0 and the whole body is the file.
        auto result = upload(file + c.details, "&list=" + served.list.digest + c.closed +
                                                   "&details=" + std::to_string(c.details.size()));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 201) << result->body;
        EXPECT_EQ(fileContent(folder.path() / scoreFileNameOnDisk(file)), file);
        const Result<SaveRecord> read = readSaveRecord(fileContent(recordOf(file)));
        ASSERT_TRUE(read) << read.error();
        // The replies hold no ending, so it can come from the query alone: "closed=1" gives
        // PageClosed, and without it the ending stays unknown.
        EXPECT_EQ(read->ending, c.ending);
        ASSERT_EQ(read->words.size(), c.words);
        if (c.words > 0) {
            EXPECT_EQ(read->words[0].affixReplies, (std::vector<std::string>{"1", "2"}));
            EXPECT_EQ(read->words[0].classReplies, (std::vector<std::string>{"3", "", "2"}));
            EXPECT_EQ(read->words[0].goOnMs, 15230);
            EXPECT_FALSE(read->words[1].finished);
        }
    }
    // HANNA's upload is answered 201 like the rest, so the log has to tell that her replies were
    // lost.
    EXPECT_NE(log().find("the replies sent with !EHANNA.KVL"), std::string::npos) << log();
    // Longer than the whole body, negative, and not a number: from none of these can the end of
    // the score file be found, so the upload is refused, unlike replies that are cut off properly
    // and then do not read.
    for (const char* length : {"99999", "-1", "x"}) {
        SCOPED_TRACE(length);
        auto refused = upload(scoreFile("IRIS", "OPE", 5),
                              "&list=" + served.list.digest + "&details=" + length);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << refused->body;
    }
}

// A page sends its lesson's start and end time and its ending in the record's own lines before
// the replies: the record keeps them as sent, even from a browser whose clock is wrong, with
// the server's own arrival time beside them; lines that do not read cost the file nothing.
TEST_F(WordListServerTest, ALessonsTimesAndEndingSentWithItsRepliesAreKeptInItsRecord) {
    // Written out instead of made by saveDetailsText(), so the test also fails when the text form
    // that pages send is no longer read.
    const std::string replies = "word: 1; affix: 2; class: 2; finished: yes; go on ms: 900\n";
    const auto lines = [&replies](const std::string& started, const std::string& ended,
                                  const std::string& ending) {
        return "started: " + started + "\nended: " + ended + "\nending: " + ending + "\n" + replies;
    };
    struct Case {
        const char* what;
        std::string login;
        std::string details;
        std::string closed;
        std::string started;
        std::string ended;
        LessonEnding ending;
        std::size_t words;
    };
    // NILS's start time lacks the "T", the seconds and the offset. One line that does not read
    // drops all the details: his row expects no times, an unknown ending and no words, although
    // his end time, ending and word line are well formed.
    const Case cases[] = {
        {"finished", "JONAS",
         lines("2026-12-25T09:15:02+01:00", "2026-12-25T09:41:55+01:00", "finished"), "",
         "2026-12-25T09:15:02+01:00", "2026-12-25T09:41:55+01:00", LessonEnding::Finished, 1},
        {"F10", "KAI", lines("2026-12-25T09:15:02+01:00", "2026-12-25T09:20:10+01:00", "hotkey"),
         "", "2026-12-25T09:15:02+01:00", "2026-12-25T09:20:10+01:00", LessonEnding::Hotkey, 1},
        {"the closing page's beacon", "LIV",
         lines("2026-12-25T09:15:02+01:00", "2026-12-25T09:17:00+01:00", "page closed"),
         "&closed=1", "2026-12-25T09:15:02+01:00", "2026-12-25T09:17:00+01:00",
         LessonEnding::PageClosed, 1},
        {"times far from the server's clock, kept as sent", "MIA",
         lines("2019-03-01T08:00:00+00:00", "2019-03-01T08:10:00+00:00", "finished"), "",
         "2019-03-01T08:00:00+00:00", "2019-03-01T08:10:00+00:00", LessonEnding::Finished, 1},
        {"a time not of the record's form", "NILS",
         lines("2026-12-25 09:15", "2026-12-25T09:41:55+01:00", "finished"), "", "", "",
         LessonEnding::Unknown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = scoreFile(c.login, "OPE", 5);
        auto result = upload(file + c.details, "&list=" + served.list.digest + c.closed +
                                                   "&details=" + std::to_string(c.details.size()));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 201) << result->body;
        EXPECT_EQ(fileContent(folder.path() / scoreFileNameOnDisk(file)), file);
        const Result<SaveRecord> read = readSaveRecord(fileContent(recordOf(file)));
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->startedAt, c.started);
        EXPECT_EQ(read->endedAt, c.ended);
        EXPECT_EQ(read->ending, c.ending);
        EXPECT_EQ(read->words.size(), c.words);
        // The display is not among the lines sent, so it must be filled in the same way whether or
        // not the details could be read.
        EXPECT_EQ(read->display, "browser");
        // The arrival is the server's clock, whatever the browser's says.
        EXPECT_TRUE(isRecordTime(read->arrivedAt)) << read->arrivedAt;
        EXPECT_FALSE(read->arrivedAt.starts_with("2019")) << read->arrivedAt;
    }
    EXPECT_NE(log().find("the replies sent with !ENILS.KVL from 127.0.0.1 do not read (line 1: "
                         "\"started\" is not a time"),
              std::string::npos)
        << log();
}

TEST_F(WordListServerTest, AnUploadOfAListTheServerDoesNotKnowIsRefusedAndNothingKept) {
    // The cases all send this one file, so if any of them let it through, the two checks after the
    // loop would find it or its record.
    const std::string file = scoreFile("DORA", "OPE", 5);
    // Well formed, so it passes the check of the form and fails only because no list with this
    // digest is known.
    const std::string otherList = sha256Digest(listBytes + "changed");
    // A copy changed by hand no longer holds the words its name stands for.
    const std::string tampered = sha256Digest(teachersList(4));
    std::filesystem::create_directories(folder.path() / ".talmiro" / "lists");
    // The copy lies under the digest of a list of four words but holds one of five. A file is
    // found at the right path, so only comparing its content with its name can show the change.
    writeFile(folder.path() / ".talmiro" / listCopyPath(tampered), teachersList(5));
    struct Case {
        std::string query;
        int status;
        const char* reasonPart;
    };
    // An empty `list` is a name in a bad form, not the same as naming none, which would be
    // accepted as the built-in words. The one with "../" must fail by its form, with 400 and not
    // 409. substr(7) takes off "sha256:", so the last row differs from a well-formed name only in
    // its capitals.
    const Case cases[] = {
        {"&list=" + otherList, 409, "word list the class server has no copy of"},
        {"&list=" + tampered, 409, "no copy"},
        {"&list=", 400, "64 hex digits"},
        {"&list=sha256:unit4", 400, "64 hex digits"},
        {"&list=sha256:../../../etc/passwd", 400, "64 hex digits"},
        {"&list=SHA256:" + otherList.substr(7), 400, "64 hex digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        auto result = upload(file, c.query);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_NE(result->body.find(c.reasonPart), std::string::npos) << result->body;
    }
    // File and record are kept in separate steps and places, so each is looked for on its own.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / scoreFileNameOnDisk(file)));
    EXPECT_FALSE(std::filesystem::exists(recordOf(file)));
}

// The order of steps is what makes this a test of the restart: the copies are stored and the page
// takes its digest while the first list is served, and only then does the server come back with
// Unit 5. From there on the earlier lists are no longer taught in the run, so their uploads can be
// accepted only by the copies in the folder.
TEST_F(WordListServerTest, ALessonBegunBeforeARestartHandsInItsFileAgainstTheKeptCopy) {
    // As `talmiro serve --words` keeps each list it serves.
    const std::string root = folder.path().string();
    ASSERT_TRUE(storeListCopy(root, served.list.digest, listBytes, systemFileOps()));
    // A list without a title cell: its copy has no file name left to title it.
    const std::string untitled = teachersList(2, "");
    const std::string untitledDigest = sha256Digest(untitled);
    ASSERT_TRUE(storeListCopy(root, untitledDigest, untitled, systemFileOps()));
    // Another, whose title an earlier save recorded (its file's name when it was served).
    const std::string named = teachersList(1, "");
    const std::string namedDigest = sha256Digest(named);
    ASSERT_TRUE(storeListCopy(root, namedDigest, named, systemFileOps()));
    SaveRecord earlier;
    earlier.scoreFileName = "!EOTTO.KVL";
    earlier.scoreFileDigest = sha256Digest("an earlier score file");
    // The digest ties the title to the copy: an upload that names this list gets "week2" in its
    // record, while the other list without a title, which no save mentions, gets an empty one.
    earlier.list = {namedDigest, "week2", false};
    ASSERT_TRUE(storeSaveRecord(root, earlier, systemFileOps()));

    // The page loads and takes the list's name.
    auto words = client().Get("/api/words?class=" + std::string(kClassCode));
    ASSERT_TRUE(words);
    const std::string digest = words->get_header_value("X-Talmiro-List-Digest");
    ASSERT_EQ(digest, served.list.digest);

    // The server starts again over the same folder with another list.
    stop();
    const ServedWordListRead unit5 = checkServedWordList(teachersList(5, "Unit 5"), "unit5.csv");
    settings.words = unit5.list;
    start();
    // Confirms that the second run teaches Unit 5. Were the old list still served, the uploads
    // below would be accepted without any copy being read.
    ASSERT_EQ(client().Get("/api/words?class=" + std::string(kClassCode))->body, unit5.list.bytes);

    struct Case {
        const char* what;
        std::string login;
        std::string digest;
        std::string title;
    };
    // The first two rows name the same list, so that both the first use of a copy and a later one
    // must give the same title.
    const Case cases[] = {
        {"the list taught before the restart", "HANNA", digest, "Unit 4: people and jobs"},
        {"again, the copy remembered", "IDA", digest, "Unit 4: people and jobs"},
        {"a kept list without a title", "JONAS", untitledDigest, ""},
        {"a kept list titled by an earlier save", "LISA", namedDigest, "week2"},
        {"the list taught now", "KARL", unit5.list.digest, "Unit 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = scoreFile(c.login, "OPE", 4);
        auto result = upload(file, "&list=" + c.digest);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 201) << result->body;
        EXPECT_EQ(fileContent(folder.path() / scoreFileNameOnDisk(file)), file);
        const Result<SaveRecord> read = readSaveRecord(fileContent(recordOf(file)));
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->list.digest, c.digest);
        EXPECT_EQ(read->list.title, c.title);
        EXPECT_FALSE(read->list.builtIn);
    }
    EXPECT_EQ(log().find("refused"), std::string::npos) << log();
}

// The class code is right, so the 404 speaks of the list and not of access. The fixture is used
// directly here because WordListServerTest would set a list before it starts.
TEST(WordListServer, WithoutAListThePageIsToldToKeepTheBuiltInWords) {
    ServerFixture fixture;
    fixture.start();
    auto result = fixture.client().Get("/api/words?class=" + std::string(kClassCode));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
}

TEST(WordListServer, ARecordThatCannotBeKeptLeavesTheScoreFileStoredAndSaysSo) {
    ServerFixture fixture;
    // The services for the real folder, with only the keeping of the record replaced. The score
    // file is thus really written to disk while its record fails, two outcomes a full disk would
    // not give reliably.
    ScoreServices services = folderScoreServices(fixture.folder.path().string());
    services.storeRecord = [](const SaveRecord&) {
        // The second text of the outcome is the error; the log line checked below must end with
        // it.
        return storedAtFinish([] { return StoreOutcome{"", "no space left"}; });
    };
    fixture.start(services);
    const std::string file = scoreFile("GRETA", "OPE", 4);
    auto result = fixture.client().Post(fixture.uploadPath(), file, "application/octet-stream");
    ASSERT_TRUE(result);
    // The status is about the score file alone. A failure here would tell the page that its file
    // was not taken, although it lies in the folder.
    EXPECT_EQ(result->status, 201);
    EXPECT_EQ(fileContent(fixture.folder.path() / scoreFileNameOnDisk(file)), file);
    EXPECT_NE(fixture.log().find("the record of !EGRETA.KVL from 127.0.0.1 could not be kept: no "
                                 "space left"),
              std::string::npos)
        << fixture.log();
}

// A failed check leaves the list's bytes empty as well as `ok` false, so there is nothing a caller
// could serve by mistake. The report names the file by the name passed in, followed by the line.
TEST(WordListServer, AListThatCannotBeTaughtIsNeverServed) {
    const ServedWordListRead read = checkServedWordList(kBadList, "bad.csv");
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.list.bytes.empty());
    EXPECT_NE(read.report.find("bad.csv:3: "), std::string::npos) << read.report;
    EXPECT_NE(read.report.find("cannot be taught"), std::string::npos) << read.report;
}

// Adds a teacher who has signed in. A list goes through two steps: sendList() has it checked and
// put aside, and useList() names it by its digest and makes it the class's list. classList() reads
// what the class's pages get, so a test can see between the steps that nothing has changed yet.
struct TeachersListTest : WordListServerTest {
    std::string cookie;

    void SetUp() override {
        WordListServerTest::SetUp();
        auto result = client().Post("/report/sign-in", "code=" + std::string(kTeacherCode),
                                    "application/x-www-form-urlencoded");
        ASSERT_TRUE(result);
        const std::string setCookie = result->get_header_value("Set-Cookie");
        // Set-Cookie carries attributes after the first semicolon, while a client sends back only
        // the name and value, so the rest is cut off. Without a semicolon, find() gives npos and
        // the whole text is kept.
        cookie = setCookie.substr(0, setCookie.find(';'));
    }

    // An empty `origin` means that no Origin header is sent, not an empty one. With the cookie,
    // such a request is accepted; one that names another site is refused.
    httplib::Headers headers(bool signedIn = true, const std::string& origin = "") {
        httplib::Headers h;
        if (signedIn) {
            h.emplace("Cookie", cookie);
        }
        if (!origin.empty()) {
            h.emplace("Origin", origin);
        }
        return h;
    }
    httplib::Result sendList(const std::string& bytes, bool signedIn = true,
                             const std::string& origin = "") {
        // The extra field comes first, so the server must pick the part called "list" by its name
        // and not simply take the first. The last two values of an item are its file name and its
        // type.
        const httplib::MultipartFormDataItems items = {{"note", "a field beside the file", "", ""},
                                                       {"list", bytes, "unit5.csv", "text/csv"}};
        return client().Post("/report/words", headers(signedIn, origin), items);
    }
    httplib::Result useList(const std::string& digest, bool signedIn = true,
                            const std::string& origin = "") {
        return client().Post("/report/words/use", headers(signedIn, origin), "list=" + digest,
                             "application/x-www-form-urlencoded");
    }
    std::string classList() {
        return client().Get("/api/words?class=" + std::string(kClassCode))->body;
    }
};

TEST_F(TeachersListTest, ACheckedListBecomesTheClassListAndIsKeptForTheNextStart) {
    const std::string unit5 = teachersList(5, "Unit 5");
    auto checked = sendList(unit5);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->status, 200) << checked->body;
    EXPECT_EQ(checked->get_header_value("Cache-Control"), "no-store");
    EXPECT_NE(checked->body.find("Make it the class's list"), std::string::npos) << checked->body;
    // Every word's preview: the built-in list's first five, the sixth not.
    EXPECT_NE(checked->body.find("<h3>Word 5</h3>"), std::string::npos);
    EXPECT_EQ(checked->body.find("<h3>Word 6</h3>"), std::string::npos);
    // Seen, not yet taught.
    EXPECT_EQ(classList(), listBytes);

    const std::string digest = sha256Digest(unit5);
    auto used = useList(digest);
    ASSERT_TRUE(used);
    EXPECT_EQ(used->status, 200) << used->body;
    EXPECT_EQ(classList(), unit5);
    // The same bytes are kept twice: under a fixed name, for the next start, and under their
    // digest, for uploads that name this list once another has taken its place.
    EXPECT_EQ(fileContent(folder.path() / ".talmiro" / "class-words.csv"), unit5);
    EXPECT_EQ(fileContent(folder.path() / ".talmiro" / listCopyPath(digest)), unit5);
    EXPECT_NE(log().find("the teacher made Unit 5 the class's list"), std::string::npos) << log();

    // The lesson begun on the earlier list still hands in its result, and so does the new.
    EXPECT_EQ(upload(scoreFile("EMIL", "OPE", 3), "&list=" + served.list.digest)->status, 201);
    EXPECT_EQ(upload(scoreFile("FRIDA", "OPE", 3), "&list=" + digest)->status, 201);
    // Used once: the form sent again finds nothing waiting.
    EXPECT_EQ(useList(digest)->status, 409);
}

// The text of every <pre class="screen"> of a page, its HTML escapes undone.
std::vector<std::string> screensOn(const std::string& page) {
    const std::string open = "<pre class=\"screen\">";
    std::vector<std::string> screens;
    // `at` is moved past the opening tag before the text is cut out, so the next search can't find
    // the same screen again.
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        at += open.size();
        std::string text = page.substr(at, page.find("</pre>", at) - at);
        // "&amp;" has to come last. Undone first, it would turn "&amp;lt;" into "&lt;" and the
        // next round into "<", though the page meant the text "&lt;".
        for (const auto& [escape, character] : {std::pair{"&lt;", "<"},
                                                {"&gt;", ">"},
                                                {"&quot;", "\""},
                                                {"&#39;", "'"},
                                                {"&amp;", "&"}}) {
            // The search goes on one character after the one just put in, so that it is not read
            // again as the start of an escape: "&amp;amp;" becomes "&amp;" and not "&".
            for (std::size_t e = text.find(escape); e != std::string::npos;
                 e = text.find(escape, e + 1)) {
                text.replace(e, std::string(escape).size(), character);
            }
        }
        screens.push_back(text);
    }
    return screens;
}

TEST_F(TeachersListTest, EachWordOfASentListShowsTheLessonsOwnScreens) {
    WordTable table;
    ClassDescriptions descriptions;
    loadWordTable(table, descriptions);
    // A hint with the characters a page must escape.
    table[2].hint = "<B>BOLD</B> & \"SO\"#ON";
    // Ends the list after entry 3. Three words with two screens each make the six screens expected
    // below.
    table[4].word = std::string(kSentinelWord);
    const std::string list = writeWordList(table, "Marks");
    auto checked = sendList(list);
    ASSERT_TRUE(checked);
    ASSERT_EQ(checked->status, 200) << checked->body;
    EXPECT_EQ(checked->get_header_value("Content-Security-Policy"), kReportPagePolicy);
    EXPECT_EQ(checked->body.find("<script"), std::string::npos);
    // The hint's own "<B>" may appear only in its escaped form. The expected text stops before the
    // hint's "#", where the hint goes on to a new line.
    EXPECT_EQ(checked->body.find("<B>"), std::string::npos);
    EXPECT_NE(checked->body.find("&lt;B&gt;BOLD&lt;/B&gt; &amp; &quot;SO&quot;"),
              std::string::npos);

    // The question and the go-on prompt of each word, as `talmiro words show` shows them.
    const std::vector<WordScreens> lesson = previewWords(wordTableItems(checkWordList(list, "")));
    const std::vector<std::string> shown = screensOn(checked->body);
    ASSERT_EQ(lesson.size(), 3u);
    ASSERT_EQ(shown.size(), 6u);
    for (std::size_t i = 0; i < lesson.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // The screens come in pairs: word `i` has its question at 2 * i and its go-on prompt, with
        // the hint, at 2 * i + 1. For the second word, `i` is 1 and the prompt is shown[3], where
        // the marked hint is looked for after the loop.
        EXPECT_EQ(shown[2 * i], screenPicture(lesson[i].wordScreen));
        EXPECT_EQ(shown[2 * i + 1], screenPicture(lesson[i].hintScreen));
        // The previews count from 0 and the table's words from 1, hence the shift by one.
        EXPECT_NE(shown[2 * i].find(table[static_cast<int>(i) + 1].word), std::string::npos);
        EXPECT_NE(shown[2 * i].find("PLEASE INPUT 1, 2 OR 0."), std::string::npos);
    }
    EXPECT_NE(shown[3].find("<B>BOLD</B> & \"SO\""), std::string::npos) << shown[3];
}

TEST_F(TeachersListTest, AListOfAHundredWordsShowsEveryWord) {
    std::string list = "word,root,affix,affix kind,word class,second class,hint\r\n";
    for (int i = 1; i <= 100; ++i) {
        // Every third word has neither root nor affix and a hint of two lines; the others have a
        // suffix and two word classes. Both kinds of row have six commas for the seven columns,
        // and word 100 is of the second kind, as 100 % 3 is 1.
        list += "WORD" + std::to_string(i) +
                (i % 3 == 0 ? ",,,neither,noun,,A HINT#OF TWO LINES\r\n"
                            : ",WORD,S,suffix,noun,verb,A HINT\r\n");
    }
    // A list above the limit would be refused for its size before a word was shown, so this keeps
    // the test about the number of words.
    ASSERT_LE(list.size(), kMaxListUploadBytes);
    auto checked = sendList(list);
    ASSERT_TRUE(checked);
    ASSERT_EQ(checked->status, 200) << checked->body.substr(0, 2000);
    const std::vector<std::string> shown = screensOn(checked->body);
    ASSERT_EQ(shown.size(), 200u);
    EXPECT_NE(checked->body.find("<h3>Word 100</h3>"), std::string::npos);
    // With two screens to a word, the hundredth has numbers 198 and 199, counted from 0.
    EXPECT_NE(shown[198].find("WORD100"), std::string::npos) << shown[198];
    EXPECT_NE(shown[199].find("A HINT"), std::string::npos) << shown[199];
}

TEST_F(TeachersListTest, ABadListShowsItsCheckAndChangesNothing) {
    auto checked = sendList(kBadList);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->status, 422);
    EXPECT_NE(checked->body.find("the list sent:3: "), std::string::npos) << checked->body;
    // The report must not offer the form that would make this list the class's.
    EXPECT_EQ(checked->body.find("words/use"), std::string::npos);
    EXPECT_TRUE(screensOn(checked->body).empty());
    // The digest is sent although no form offered it. A list that failed its check was not put
    // aside, so the answer is 409, as for one already used.
    EXPECT_EQ(useList(sha256Digest(kBadList))->status, 409);
    EXPECT_EQ(classList(), listBytes);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / ".talmiro" / "class-words.csv"));
}

TEST_F(TeachersListTest, OnlyTheSignedInTeachersOwnPagesChangeTheList) {
    const std::string unit5 = teachersList(5, "Unit 5");
    // A good list is put aside first, so that the choice of this digest would succeed for the
    // signed-in teacher. The 403 in the cases can then come only from the cookie left out or the
    // foreign origin.
    ASSERT_EQ(sendList(unit5)->status, 200);
    const std::string digest = sha256Digest(unit5);
    struct Case {
        const char* what;
        // The request is held as a function so that it is sent inside the loop, where the class's
        // list can be compared straight after it.
        std::function<httplib::Result()> send;
    };
    const Case cases[] = {
        {"a list sent without signing in", [&] { return sendList(unit5, false); }},
        {"a list sent from another site",
         [&] { return sendList(unit5, true, "http://elsewhere.example"); }},
        {"the choice without signing in", [&] { return useList(digest, false); }},
        {"the choice from another site",
         [&] { return useList(digest, true, "http://elsewhere.example"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = c.send();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 403);
        EXPECT_EQ(classList(), listBytes);
    }
    auto page = client().Get("/report/words");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("name=\"code\""), std::string::npos) << "not the sign-in form";
    // Fetched without the cookie. The last check of the test gets the same page with it and finds
    // this title, so the title is held back for want of the sign-in alone.
    EXPECT_EQ(page->body.find("Unit 4"), std::string::npos);

    // Only the head of a request is sent, with the cookie and a length one byte over the limit,
    // and no body follows. An answer within the five seconds shows that the length given is enough
    // to refuse it, without waiting for the bytes.
    RawConnection oversized(port());
    oversized.send("POST /report/words HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie +
                   "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                   std::to_string(kMaxListUploadBytes + 1) + "\r\n\r\n");
    const std::string answer = oversized.receive(std::chrono::seconds(5));
    // rfind() from position 0 can match only at the very start, so the answer must begin with this
    // status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
    EXPECT_NE(answer.find("a word-list file is at most 128 KiB"), std::string::npos) << answer;
    auto signedIn = client().Get("/report/words", headers());
    EXPECT_NE(signedIn->body.find("Unit 4: people and jobs"), std::string::npos);
}

}  // namespace
}  // namespace talmiro::testing
