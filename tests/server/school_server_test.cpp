// The class server on the school's database, against every engine: restarted between steps
// (the class code, the teachers, the roster and every result survive, and a page loaded
// before the restart still uploads), two teachers who cannot reach each other's class, a
// closed class, a renewed code, and a database that cannot be reached.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "data/word_list_file.h"
#include "data/word_table.h"
#include "records/save_record.h"
#include "records/sha256.h"
#include "server/raw_connection.h"
#include "server/school_services.h"
#include "server/school_store.h"
#include "server/server_fixture.h"
#include "server/storage/engines.h"

namespace talmiro {
namespace {

using testing::scoreFile;

// The engine's database, refusing every transaction while `down` is set: as a database server
// that restarts.
class DatabaseThatGoesDown : public storage::Database {
public:
    // Takes over the wrapped database but only borrows the flag, so the flag must outlive this
    // object. The fixture declares down_ ahead of store_ for that reason.
    DatabaseThatGoesDown(std::unique_ptr<storage::Database> database, std::atomic<bool>& down)
        : database_(std::move(database)), down_(down) {}
    storage::Engine engine() const override { return database_->engine(); }
    std::string location() const override { return database_->location(); }
    void write(const std::function<void(storage::Connection&)>& work) override {
        refuseWhileDown();
        database_->write(work);
    }
    void read(const std::function<void(storage::Connection&)>& work) override {
        refuseWhileDown();
        database_->read(work);
    }
    // Passed through even while `down` is set, like engine() and location(): only write() and
    // read() refuse.
    std::string backupTo(const std::string& file) override { return database_->backupTo(file); }

private:
    // Called before the wrapped database is touched, so a refused transaction never runs its
    // `work` and leaves nothing partly written. The flag is looked at once per transaction:
    // setting it does not break off one already under way. It is atomic because the test's thread
    // sets it while the server's threads read it.
    void refuseWhileDown() const {
        if (down_) {
            throw storage::DatabaseError(storage::DatabaseError::Kind::unavailable,
                                         "the database server is restarting");
        }
    }
    std::unique_ptr<storage::Database> database_;
    std::atomic<bool>& down_;
};

// Reads in binary mode, so that line ends are compared byte for byte. A file that cannot be opened
// gives an empty string, the same as an empty file; tests that care whether a file is there ask
// std::filesystem::exists instead.
std::string fileContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SchoolServerTest : public ::testing::TestWithParam<testing::EngineUnderTest> {
protected:
    // Runs before each test: opens the store, adds two teachers with a class each, then starts a
    // server for Ms Rossi's class. After a skip the test body does not run but TearDown does, so
    // stop() has to cope with a server that was never started.
    void SetUp() override {
        openStore();
        if (!store_) {
            GTEST_SKIP() << GetParam().name << ": " << problem_;
        }
        std::filesystem::create_directory(scores());
        const AddedTeacher rossi = store_->addTeacher("Ms Rossi", false, std::time(nullptr));
        const AddedTeacher obi = store_->addTeacher("Mr Obi", false, std::time(nullptr));
        // The sign-in codes are kept as they come back from addTeacher, because signIn() needs
        // them later, also after a restart.
        rossiCode_ = rossi.code;
        obiCode_ = obi.code;
        SchoolClass wanted;
        wanted.teacherId = rossi.teacher.id;
        wanted.name = "7B";
        wanted.scoreFolder = scores();
        // Only the id is kept. schoolClass() reads the rest from the store each time, so a test
        // sees what is stored now and not what was stored here.
        classId_ = store_->createClass(wanted, std::time(nullptr)).id;
        // Mr Obi's own class, on the same database.
        wanted.teacherId = obi.teacher.id;
        // `wanted` is used a second time, so this class is also named "7B"; the teacher and the
        // folder are what differ. The folder is not created here, and the tests upload nothing to
        // this class.
        wanted.scoreFolder = scores() + "-8a";
        store_->createClass(wanted, std::time(nullptr));
        start();
    }

    // The thread must be joined before the fixture's members are destroyed: destroying a
    // std::thread that is still joinable ends the whole program.
    void TearDown() override { stop(); }

    // Used by SetUp and again by restart(), each time with the same directory. If the engine gives
    // no database, store_ stays null and problem_ holds the reason, which SetUp turns into a skip.
    // A database that is there but cannot be opened as a school store is a failure, not a skip.
    void openStore() {
        auto database = GetParam().make(data_.path().string(), problem_);
        if (database) {
            store_ = SchoolStore::open(
                std::make_unique<DatabaseThatGoesDown>(std::move(database), down_), nullptr,
                problem_);
            ASSERT_TRUE(store_) << problem_;
        }
    }

    // Builds the server from what the store holds at this moment and runs it on its own thread.
    // Needs an open store_ and a valid classId_.
    void start() {
        ServerSettings settings;
        settings.bindAddress = "127.0.0.1";
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // The number can differ after each start, which is why clients ask server_->port().
        settings.port = 0;
        // A plain pointer into store_: the server has to be gone before store_ is reset or
        // replaced.
        settings.school = store_.get();
        settings.classId = classId_;
        // A stand-alone page with a short, known body, which the test of old links compares to
        // tell the page from a redirect.
        settings.webFiles.byName["index.html"] = {"text/html; charset=utf-8", "<!DOCTYPE html>"};
        server_ = std::make_unique<ClassServer>(
            settings, withSchoolDatabase(folderScoreServices(scores()), *store_, schoolClass()),
            [](const std::string&) {});
        // Done on this thread before serve() starts on the other, so the port is known once
        // start() returns. If it fails, thread_ is never started, and stop() sees that from
        // joinable().
        ASSERT_EQ(server_->listen(), "");
        thread_ = std::thread([this] { server_->serve(); });
    }

    // May be called twice, or with nothing running: the joinable() check skips the first part and
    // resetting an empty pointer does nothing. The order matters, as the thread is inside
    // server_->serve(): first tell it to end, then join, and only then destroy the server.
    void stop() {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
        server_.reset();
    }

    // As the program does between two starts: nothing is kept but the database.
    void restart() {
        // The server goes first because it points into the store, and the old store is closed
        // before the database is opened again. data_, down_ and classId_ carry over, so the new
        // server finds the same class.
        stop();
        store_.reset();
        openStore();
        start();
    }

    // Reads the class from the store on each call and returns a copy. It goes through the wrapper,
    // so it cannot be called while down_ is set, and the class must exist because the result is
    // dereferenced unchecked.
    SchoolClass schoolClass() { return *store_->classById(classId_); }
    std::string scores() const { return (data_.path() / "scores").string(); }

    // A new client for each call, so that requests after a restart go to the new port. With the
    // read timeout, a server that hangs gives an empty result after ten seconds and does not block
    // the test run.
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", server_->port());
        c.set_read_timeout(10, 0);
        return c;
    }

    // The code goes into the address as it is, without escaping, so it must hold only characters
    // that may stand in a query.
    httplib::Result upload(const std::string& file, const std::string& code) {
        return client().Post(("/api/scores?class=" + code).c_str(), file,
                             "application/octet-stream");
    }

    // Posts the teacher's code and returns the session cookie in the form a Cookie header wants.
    // The attributes after the first semicolon are cut off: "a=b; Path=/" becomes "a=b". A cookie
    // without attributes is returned whole, since find() then gives npos.
    std::string signIn(const std::string& code) {
        auto result =
            client().Post("/report/sign-in", "code=" + code, "application/x-www-form-urlencoded");
        EXPECT_TRUE(result);
        EXPECT_EQ(result->status, 303);
        const std::string cookie = result->get_header_value("Set-Cookie");
        return cookie.substr(0, cookie.find(';'));
    }

    httplib::Result get(const std::string& path, const std::string& cookie) {
        return client().Get(path.c_str(), {{"Cookie", cookie}});
    }

    // Declared first and so destroyed last: the directory outlives the store and the server that
    // work in it.
    testing::TempDirectory data_;
    std::string problem_;
    // Shared by every store the fixture opens, so it keeps its value over a restart.
    std::atomic<bool> down_{false};
    // Declared before server_, so that the server, which points into it, is destroyed first.
    std::unique_ptr<SchoolStore> store_;
    std::unique_ptr<ClassServer> server_;
    std::thread thread_;
    std::string rossiCode_;
    std::string obiCode_;
    std::int64_t classId_ = 0;
};

TEST_P(SchoolServerTest, EverythingSurvivesARestartAndAPageLoadedBeforeItStillUploads) {
    const std::string code = schoolClass().classCode;
    // Anna will upload and Tom will not, so that the report has one pupil of each kind to tell
    // apart.
    ASSERT_EQ(store_->replaceRoster(classId_, {{"Anna Berg", "ANNA", "OPE", "", ""},
                                               {"Tom Lee", "TOM", "OPE", "", ""}}),
              "");
    const std::string anna = scoreFile("ANNA", "OPE", 40);
    auto first = upload(anna, code);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 201) << first->body;
    // The file is already in the folder when the 201 arrives: the export is done before the
    // answer, not some time later.
    EXPECT_EQ(fileContent(scores() + "/!EANNA.KVL"), anna);
    // Taken before the restart on purpose and used after it, to show that the session is in the
    // database and not in the server's memory.
    const std::string cookie = signIn(rossiCode_);
    restart();

    // The page still holds the code it was loaded with.
    const std::string zoe = scoreFile("ZOE", "OPA", 33);
    auto second = upload(zoe, code);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 201) << second->body;
    EXPECT_EQ(fileContent(scores() + "/!AZOE.KVL"), zoe);
    // The same file sent again (an answer lost on the way) is kept once.
    EXPECT_EQ(upload(anna, code)->status, 201);
    const auto kept = store_->results(classId_);
    // Three uploads were accepted, but two rows are kept, because ANNA's second one had the same
    // bytes as the first.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].scoreFile, anna);
    // The result was matched to Anna's line of the roster; 0 stands for no match.
    EXPECT_NE(kept[0].rosterEntryId, 0);
    EXPECT_TRUE(kept[0].exported);
    // A second export under the same name would have moved the first file to this backup name.
    EXPECT_FALSE(std::filesystem::exists(scores() + "/!EANNA.KVL.~1~"));

    // The session opened before the restart is still open; the report is the database's.
    auto report = get("/report/", cookie);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->status, 200);
    EXPECT_NE(report->body.find("ANNA"), std::string::npos);
    EXPECT_NE(report->body.find("ZOE"), std::string::npos);
    // The name searches below start at this heading, so Tom must be listed under it and Anna must
    // not, wherever else her name stands. It is asserted because a search that starts at npos
    // finds nothing, and the check on Anna would then pass for the wrong reason.
    const std::size_t notYet = report->body.find("On the roster, no result yet");
    ASSERT_NE(notYet, std::string::npos);
    EXPECT_NE(report->body.find("Tom Lee", notYet), std::string::npos);
    EXPECT_EQ(report->body.find("Anna Berg", notYet), std::string::npos);
}

TEST_P(SchoolServerTest, AnotherTeachersCookieOpensNothingOfTheClassAndChangesNothing) {
    const std::string code = schoolClass().classCode;
    // Gives the class something to leak: each answer below is searched for this login name.
    ASSERT_EQ(upload(scoreFile("ANNA", "OPE", 40), code)->status, 201);
    const std::string obi = signIn(obiCode_);
    const std::string folderBefore = fileContent(scores() + "/!EANNA.KVL");
    const httplib::Headers headers = {{"Cookie", obi}};
    const std::string form = "application/x-www-form-urlencoded";
    httplib::MultipartFormDataItems list = {
        {"list", "word,part\nUNHAPPY,prefix\n", "week.csv", "text/csv"}};
    // Each route with the name shown when it fails. The requests are sent in this order with Mr
    // Obi's cookie, valid but for another class. The POST routes would each alter the class if let
    // through, which is why the stored state is compared after the loop.
    const std::vector<std::pair<std::string, std::function<httplib::Result()>>> routes = {
        {"GET /report/", [&] { return client().Get("/report/", headers); }},
        {"GET /report/words", [&] { return client().Get("/report/words", headers); }},
        {"GET /report/class-students.csv",
         [&] { return client().Get("/report/class-students.csv", headers); }},
        {"GET /report/class-words.csv",
         [&] { return client().Get("/report/class-words.csv", headers); }},
        {"POST /report/words", [&] { return client().Post("/report/words", headers, list); }},
        {"GET /report/class", [&] { return client().Get("/report/class", headers); }},
        {"POST /report/class/renew",
         [&] { return client().Post("/report/class/renew", headers, "", form); }},
        {"POST /report/class/settings",
         [&] { return client().Post("/report/class/settings", headers, "closed=1", form); }},
        {"GET /report/teachers", [&] { return client().Get("/report/teachers", headers); }},
        {"POST /report/words/use",
         [&] { return client().Post("/report/words/use", headers, "list=sha256:00", form); }},
    };
    for (const auto& [route, send] : routes) {
        const httplib::Result result = send();
        ASSERT_TRUE(result) << route;
        // Either refusal will do. What counts is that the route does not answer as it would to the
        // class's own teacher.
        EXPECT_TRUE(result->status == 403 || result->status == 404)
            << route << ": " << result->status;
        EXPECT_EQ(result->body.find("ANNA"), std::string::npos) << route;
    }
    EXPECT_EQ(store_->results(classId_).size(), 1u);
    EXPECT_EQ(fileContent(scores() + "/!EANNA.KVL"), folderBefore);
    // One check for each kind of change the POST routes could have made: the chosen list, the
    // code, and the closed flag that "closed=1" would have set.
    EXPECT_EQ(schoolClass().listDigest, "");
    EXPECT_EQ(schoolClass().classCode, code);
    EXPECT_FALSE(schoolClass().closed);
    // Her own cookie opens it.
    EXPECT_EQ(get("/report/", signIn(rossiCode_))->status, 200);
}

TEST_P(SchoolServerTest, AClosedClassAndARenewedCodeRefuseUploadsAndKeepTheResults) {
    const std::string old = schoolClass().classCode;
    ASSERT_EQ(upload(scoreFile("ANNA", "OPE", 40), old)->status, 201);
    // Renewed in the store behind the running server's back. The old code must fail and the new
    // one work without a restart, so the server cannot go by the code it read when it started.
    const std::string renewed = store_->renewClassCode(classId_);
    auto refused = upload(scoreFile("ZOE", "OPA", 33), old);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(upload(scoreFile("ZOE", "OPA", 33), renewed)->status, 201);

    // Read again after the renewal, so that updateClass is handed the current class with one field
    // changed.
    SchoolClass closed = schoolClass();
    closed.closed = true;
    store_->updateClass(closed);
    // Sent with the valid code, so that only the closing can be the reason for the refusal.
    auto late = upload(scoreFile("TOM", "OPE", 12), renewed);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 403);
    EXPECT_NE(late->body.find("this class is closed"), std::string::npos) << late->body;
    EXPECT_FALSE(std::filesystem::exists(scores() + "/!ETOM.KVL"));
    // ANNA and ZOE under their valid codes. The two refused uploads left no row.
    EXPECT_EQ(store_->results(classId_).size(), 2u);
}

TEST_P(SchoolServerTest, WrongClassCodesAreCountedForEveryServerOfTheDatabase) {
    // Reads the stored count of wrong class codes sent from this machine's address. No row yet
    // means no wrong try, so it counts as 0. read() returns nothing, hence the result is carried
    // out through a captured variable.
    const auto wrongTries = [this] {
        std::int64_t tries = 0;
        store_->database().read([&](storage::Connection& c) {
            const auto rows = c.query("SELECT wrong_tries FROM sign_in_brake WHERE address = ?1",
                                      {std::string("class code 127.0.0.1")});
            tries = rows.empty() ? 0 : rows[0].integer(0);
        });
        return tries;
    };
    // Three tries are still below the brake: each is refused as a wrong code, 403, and not yet as
    // too many, 429.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(upload(scoreFile("ANNA", "OPE", 40), "wrong-code-1")->status, 403) << i;
    }
    EXPECT_EQ(wrongTries(), 3);
    // Another server of the database counts on: its brake holds here too, after a restart.
    const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    // Written straight to the store under the same key, as a second server would do it. With the
    // three uploads above that makes nine wrong tries, of which this server saw only three.
    for (int i = 0; i < 6; ++i) {
        store_->wrongTry("class code 127.0.0.1", now_ms, 5);
    }
    restart();
    auto braked = upload(scoreFile("ANNA", "OPE", 40), "wrong-code-1");
    ASSERT_TRUE(braked);
    // The new server has seen no wrong code itself, so the 429 can only come from the count in the
    // database.
    EXPECT_EQ(braked->status, 429);
    // The right code is taken all the same.
    EXPECT_EQ(upload(scoreFile("ANNA", "OPE", 40), schoolClass().classCode)->status, 201);
}

TEST_P(SchoolServerTest, WhileTheDatabaseIsDownUploadsAreToldToComeBackAndNothingIsHalfKept) {
    const std::string code = schoolClass().classCode;
    // Set only after the class code was read, since that read goes through the same wrapper and
    // would throw.
    down_ = true;
    auto refused = upload(scoreFile("ANNA", "OPE", 40), code);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_FALSE(refused->get_header_value("Retry-After").empty());
    // No file may appear for a result the database did not take, or the folder and the database
    // would disagree.
    EXPECT_FALSE(std::filesystem::exists(scores() + "/!EANNA.KVL"));
    down_ = false;
    EXPECT_EQ(upload(scoreFile("ANNA", "OPE", 40), code)->status, 201);
    // The same file sent again after the outage is one result: the refused try left nothing
    // behind.
    EXPECT_EQ(store_->results(classId_).size(), 1u);
}

TEST_P(SchoolServerTest, TheClassesTeacherRenewsItsCodeClosesItAndKeepsItsSettings) {
    const std::string cookie = signIn(rossiCode_);
    const std::string old = schoolClass().classCode;
    const httplib::Headers headers = {{"Cookie", cookie}};
    const std::string form = "application/x-www-form-urlencoded";
    auto page = get("/report/class", cookie);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    // The page is HTML, so the ampersand in the link is written as an entity and has to be
    // searched for in that form.
    EXPECT_NE(page->body.find("/?class=" + old + "&amp;capitals"), std::string::npos)
        << "a new class takes capitals";

    auto renewed = client().Post("/report/class/renew", headers, "", form);
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->status, 200);
    const std::string code = schoolClass().classCode;
    EXPECT_NE(code, old);
    EXPECT_NE(renewed->body.find("/?class=" + code), std::string::npos);
    // The code changed through the web page is refused at once by the server still running.
    EXPECT_EQ(upload(scoreFile("ANNA", "OPE", 40), old)->status, 403);

    // A table of settings forms: what each keeps.
    struct Case {
        std::string body;
        bool capitals, speech, closed;
        int retention;
    };
    // The cases run in order on the same class, so each starts from what the one before left. A
    // box that is not in the body is off: the first turns capitals off. An empty retention means
    // 0. The last two have a retention that is not a valid number, -1 and 9x, and then nothing of
    // the form is kept: speech stays off in the third although its body asks for it.
    for (const Case& c : std::vector<Case>{{"speech=1&retention=30", false, true, false, 30},
                                           {"capitals=1&closed=1&retention=", true, false, true, 0},
                                           {"retention=-1&speech=1", true, false, true, 0},
                                           {"retention=9x", true, false, true, 0}}) {
        auto kept = client().Post("/report/class/settings", headers, c.body, form);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->status, 200) << c.body;
        // The settings are read back through a newly opened store, so they must have reached the
        // database. The cookie of the first sign-in goes on working over all four restarts.
        restart();
        const SchoolClass now = schoolClass();
        EXPECT_EQ(now.capitals, c.capitals) << c.body;
        EXPECT_EQ(now.speech, c.speech) << c.body;
        EXPECT_EQ(now.closed, c.closed) << c.body;
        EXPECT_EQ(now.retentionDays, c.retention) << c.body;
    }
    // The code is the valid one, but the second case closed the class and the two refused forms
    // left it closed.
    EXPECT_EQ(upload(scoreFile("ANNA", "OPE", 40), code)->status, 403);

    // Another teacher, and no one signed in, change nothing.
    const std::string obi = signIn(obiCode_);
    // If it were let through, this form would open the class again, which the last line of the
    // test would notice.
    EXPECT_EQ(client().Post("/report/class/settings", {{"Cookie", obi}}, "closed=", form)->status,
              403);
    EXPECT_EQ(client().Post("/report/class/renew", {{"Cookie", obi}}, "", form)->status, 403);
    EXPECT_EQ(client().Post("/report/class/renew", "", form)->status, 403);
    EXPECT_EQ(get("/report/class", obi)->status, 403);
    EXPECT_EQ(schoolClass().classCode, code);
    EXPECT_TRUE(schoolClass().closed);
}

TEST_P(SchoolServerTest, AnAdministratorAddsATeacherOnTheWebPagesAndNoOtherTeacherCan) {
    const AddedTeacher head = store_->addTeacher("Mrs Head", true, std::time(nullptr));
    const std::string headCookie = signIn(head.code);
    const std::string rossiCookie = signIn(rossiCode_);
    const std::string form = "application/x-www-form-urlencoded";

    // A real session of a teacher who is no administrator, and a cookie that belongs to no
    // session: both get the same refusal.
    for (const std::string& cookie : {rossiCookie, std::string("talmiro_teacher=forged")}) {
        EXPECT_EQ(get("/report/teachers", cookie)->status, 403);
        auto refused = client().Post("/report/teachers", {{"Cookie", cookie}}, "name=Mr+Sly", form);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 403);
    }
    // The status alone does not prove that nothing was added, so the store is asked as well.
    EXPECT_FALSE(store_->teacherNamed("Mr Sly"));

    // The class is Ms Rossi's: the administrator sees none of its results, and her way on.
    auto report = get("/report/", headCookie);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->status, 403);
    EXPECT_NE(report->body.find("href=\"/report/teachers\""), std::string::npos);
    auto list = get("/report/teachers", headCookie);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->status, 200);
    EXPECT_NE(list->body.find("Mr Obi"), std::string::npos);

    auto added = client().Post("/report/teachers", {{"Cookie", headCookie}}, "name=Ms+Lee", form);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->status, 201);
    const std::size_t at = added->body.find("<code>");
    ASSERT_NE(at, std::string::npos);
    // Cuts the new teacher's code out of the page. The opening tag is six characters long: if it
    // starts at 100 and the closing tag at 118, the code is the 12 characters from 106 on.
    const std::string code = added->body.substr(at + 6, added->body.find("</code>") - at - 6);
    ASSERT_TRUE(store_->teacherWithCode(code));
    EXPECT_EQ(store_->teacherWithCode(code)->name, "Ms Lee");
    EXPECT_FALSE(store_->teacherWithCode(code)->administrator);
    auto twice = client().Post("/report/teachers", {{"Cookie", headCookie}}, "name=Ms+Lee", form);
    ASSERT_TRUE(twice);
    // A name already taken is a conflict, and the page must not show a code, neither a new one nor
    // the first teacher's.
    EXPECT_EQ(twice->status, 409);
    EXPECT_EQ(twice->body.find("<code>"), std::string::npos);
}

TEST_P(SchoolServerTest, RetentionErasesOnlyTheExportedCopyOfAnExpiredResult) {
    const std::string code = schoolClass().classCode;
    const std::string first = scoreFile("ANNA", "OPE", 10);
    // The same pupil and part with other content, so it takes the same file name and pushes the
    // first file to the backup name, as the check after the uploads shows.
    const std::string retake = scoreFile("ANNA", "OPE", 40, 0, 48, "11:00:00");
    const std::string zoe = scoreFile("ZOE", "OPA", 33);
    ASSERT_EQ(upload(first, code)->status, 201);
    ASSERT_EQ(upload(zoe, code)->status, 201);
    ASSERT_EQ(upload(retake, code)->status, 201);
    ASSERT_EQ(fileContent(scores() + "/!EANNA.KVL.~1~"), first);
    // One day of retention; all three results arrived just now, so none has expired yet.
    SchoolClass brief = schoolClass();
    brief.retentionDays = 1;
    store_->updateClass(brief);
    // Only the first results are old enough: the others arrived "later".
    store_->database().write([&](storage::Connection& c) {
        // Moves the first upload's arrival back by 3 * 86400 = 259200 seconds, three days, past
        // the one day allowed. Both of ANNA's results have this file name, so the smallest id
        // picks out the earlier one.
        c.execute(
            "UPDATE results SET arrived_s = arrived_s - 3 * 86400 WHERE file_name = ?1 AND "
            "id = (SELECT min(id) FROM results)",
            {std::string("!EANNA.KVL")});
    });
    // One result erased, and with it the right file: the backup goes, while the retake under the
    // pupil's plain file name stays. Erasing by file name alone would have taken the retake.
    EXPECT_EQ(eraseExpiredResults(*store_, std::time(nullptr)), 1u);
    EXPECT_FALSE(std::filesystem::exists(scores() + "/!EANNA.KVL.~1~"));
    EXPECT_EQ(fileContent(scores() + "/!EANNA.KVL"), retake);
    EXPECT_EQ(fileContent(scores() + "/!AZOE.KVL"), zoe);
    EXPECT_EQ(store_->results(classId_).size(), 2u);
}

TEST_P(SchoolServerTest, AResultKeptButNotYetExportedIsWrittenAtTheNextStart) {
    // With no server running, nothing but this test can export the row, so the steps below are
    // seen one at a time.
    stop();
    ResultToKeep row;
    row.classId = classId_;
    row.scoreFile = scoreFile("ANNA", "OPE", 12);
    row.fileName = "!EANNA.KVL";
    row.loginName = "ANNA";
    row.section = "OPE";
    row.arrived_s = std::time(nullptr);
    // Puts the result in the database without writing its file, the state left when a server ends
    // between the two steps.
    store_->keepResults({row});
    ASSERT_FALSE(std::filesystem::exists(scores() + "/!EANNA.KVL"));
    EXPECT_EQ(exportWaitingResults(*store_, schoolClass()), "");
    EXPECT_EQ(fileContent(scores() + "/!EANNA.KVL"), row.scoreFile);
    // The export also marked the row as done; that mark is what lets the second call below find
    // nothing to do.
    EXPECT_TRUE(store_->unexported(classId_).empty());
    // Again: nothing more, and no backup of the same file.
    EXPECT_EQ(exportWaitingResults(*store_, schoolClass()), "");
    EXPECT_FALSE(std::filesystem::exists(scores() + "/!EANNA.KVL.~1~"));
}

TEST_P(SchoolServerTest, AListChosenOnOneServerIsTaughtByEveryServerOfTheDatabase) {
    // A second server of the same class and database, as a school runs behind one address.
    ServerSettings settings;
    settings.bindAddress = "127.0.0.1";
    settings.port = 0;
    settings.school = store_.get();
    settings.classId = classId_;
    // Shares store_ with the first server, so it has to be destroyed before restart() replaces the
    // store.
    auto other = std::make_unique<ClassServer>(
        settings, withSchoolDatabase(folderScoreServices(scores()), *store_, schoolClass()),
        [](const std::string&) {});
    ASSERT_EQ(other->listen(), "");
    std::thread otherThread([&] { other->serve(); });
    httplib::Client otherClient("127.0.0.1", other->port());
    otherClient.set_read_timeout(10, 0);
    const std::string code = schoolClass().classCode;
    const auto otherWords = [&] { return otherClient.Get("/api/words?class=" + code); };
    // No list has been chosen yet, so there is none to hand out.
    EXPECT_EQ(otherWords()->status, 404);

    WordTable table;
    ClassDescriptions descriptions;
    loadWordTable(table, descriptions);
    // Changes one word, so that the list differs from the built-in one.
    table[4].word = std::string(kSentinelWord);
    const std::string unit5 = writeWordList(table, "Unit 5");
    // Taken over the exact bytes of the list. The same digest must come back from the class, the
    // response header and the saved record.
    const std::string digest = sha256Digest(unit5);
    const httplib::Headers rossi = {{"Cookie", signIn(rossiCode_)}};
    const httplib::MultipartFormDataItems items = {{"list", unit5, "unit5.csv", "text/csv"}};
    // Sending a list only stores it. The class goes on with its old words until the list is chosen
    // by its digest in the next request.
    ASSERT_EQ(client().Post("/report/words", rossi, items)->status, 200);
    // The button reaches the other server, which never saw the list sent.
    auto used = otherClient.Post("/report/words/use", rossi, "list=" + digest,
                                 "application/x-www-form-urlencoded");
    ASSERT_TRUE(used);
    ASSERT_EQ(used->status, 200) << used->body;
    EXPECT_EQ(schoolClass().listDigest, digest);

    // The first server never saw the list chosen, and teaches it all the same.
    auto words = client().Get("/api/words?class=" + code);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->status, 200);
    EXPECT_EQ(words->body, unit5);
    EXPECT_EQ(words->get_header_value("X-Talmiro-List-Digest"), digest);
    EXPECT_EQ(otherWords()->body, unit5);
    auto taken = client().Post("/api/scores?class=" + code + "&list=" + digest,
                               scoreFile("ANNA", "OPE", 3), "application/octet-stream");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 201) << taken->body;
    const std::vector<StoredResult> kept = store_->results(classId_);
    ASSERT_EQ(kept.size(), 1u);
    // The saved record names the list the pupil worked with, so the result can still be read after
    // the class moves on to another list.
    const Result<SaveRecord> record = readSaveRecord(kept[0].saveRecord);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->list.digest, digest);
    EXPECT_EQ(record->list.title, "Unit 5");
    // A digest the database does not hold is still refused.
    EXPECT_EQ(otherClient
                  .Post("/report/words/use", rossi, "list=" + sha256Digest("no such list"),
                        "application/x-www-form-urlencoded")
                  ->status,
              409);
    // Mr Obi's class keeps the built-in words.
    for (const SchoolClass& theirs : store_->classesOf(store_->teacherNamed("Mr Obi")->id)) {
        EXPECT_EQ(theirs.listDigest, "");
    }
    // serve() has to return before its thread can be joined, and the thread must have ended before
    // the server is destroyed.
    other->stop();
    otherThread.join();
    // Its services note their exports in the store, which the restart replaces.
    other.reset();
    // And after a restart, from the database alone.
    restart();
    EXPECT_EQ(client().Get("/api/words?class=" + code)->body, unit5);
}

TEST_P(SchoolServerTest, ANewClassGetsAFolderOfItsOwnUnderTheSchoolsRootOnly) {
    const std::filesystem::path root = data_.path() / "classes";
    std::filesystem::create_directory(root);
    std::filesystem::create_directory(root / "made-by-hand");
    std::filesystem::create_directory(data_.path() / "outside");
    // A link inside the root that leads out of it. Accepting it as a class folder would put
    // results outside the school's root.
    std::filesystem::create_directory_symlink(data_.path() / "outside", root / "pointer");
    const std::int64_t rossi = store_->teacherNamed("Ms Rossi")->id;
    // Counts in the database, so that a refused folder name which still left a class behind is
    // noticed.
    const auto classes = [&] { return store_->classesOf(rossi).size(); };
    SchoolClass wanted;
    wanted.teacherId = rossi;
    wanted.name = "9C";
    const CreatedClass made = createClassUnder(*store_, root.string(), wanted, "9C-2026", 0);
    ASSERT_EQ(made.problem, "");
    EXPECT_EQ(made.schoolClass.scoreFolder,
              (std::filesystem::canonical(root) / "9C-2026").string());
    EXPECT_TRUE(std::filesystem::is_directory(root / "9C-2026"));
    EXPECT_TRUE(made.schoolClass.capitals);
    EXPECT_FALSE(made.schoolClass.speech);
    // The class made in SetUp and this one.
    ASSERT_EQ(classes(), 2u);

    // A folder name to refuse and a piece of the message that must give the reason, so that a name
    // refused on other grounds does not pass.
    struct Case {
        std::string folderName;
        const char* problemPart;
    };
    // The names with separators or dots would lead out of the root or hide the folder. The one of
    // 65 letters has only allowed characters and is one over the limit, so its length alone
    // refuses it. The last three are well formed but already taken in the root.
    const std::vector<Case> refused = {
        {"", "a name"},
        {".", "letters, digits"},
        {"..", "letters, digits"},
        {"../outside", "letters, digits"},
        {"a/b", "letters, digits"},
        {"/tmp/x", "letters, digits"},
        {"a\\b", "letters, digits"},
        {".talmiro", "letters, digits"},
        {"7 B", "letters, digits"},
        {"\xc3\xa9l\xc3\xa8ves", "letters, digits"},
        {std::string(65, 'a'), "at most 64"},
        // Another class's folder, one the technician made by hand, one that points elsewhere.
        {"9C-2026", "Another class"},
        {"made-by-hand", "there already"},
        {"pointer", "there already"},
    };
    for (const Case& c : refused) {
        const CreatedClass created =
            createClassUnder(*store_, root.string(), wanted, c.folderName, 0);
        EXPECT_NE(created.problem.find(c.problemPart), std::string::npos)
            << c.folderName << ": " << created.problem;
        EXPECT_EQ(classes(), 2u) << c.folderName;
    }
    // Neither the path upwards nor the link made anything outside the root.
    EXPECT_TRUE(std::filesystem::is_empty(data_.path() / "outside"));
    EXPECT_FALSE(std::filesystem::exists(data_.path() / "x"));
    // A root that is not there makes nothing.
    EXPECT_NE(createClassUnder(*store_, (data_.path() / "none").string(), wanted, "9D", 0).problem,
              "");
    EXPECT_FALSE(std::filesystem::exists(data_.path() / "none"));
}

TEST_P(SchoolServerTest, ALinkGivenOutBeforeTheSettingsChangedOpensTheLessonAsTheClassHasIt) {
    const std::string code = schoolClass().classCode;
    // The class's two settings, what the link asks for, and where the server sends it.
    struct Case {
        bool capitals;
        bool speech;
        std::string query;     // after "?class=CODE"
        std::string location;  // after "/?class=CODE"; empty: the page itself
    };
    // A link that agrees with the class gets the page, and "&capitals=1" counts as on. Any other
    // is redirected: its capitals and speech arguments are dropped, the rest keep their order, and
    // the settings that are on are put at the end. So with capitals on, "&capitals=0&pause-unit=0"
    // becomes "&pause-unit=0&capitals". A setting that is off is left out, and saying "off"
    // outright also agrees.
    const std::vector<Case> cases = {
        {true, false, "&capitals", ""},
        {true, false, "&capitals=1&pause-unit=0", ""},
        {true, false, "", "&capitals"},
        {true, false, "&capitals=0&pause-unit=0", "&pause-unit=0&capitals"},
        {false, false, "", ""},
        {false, false, "&capitals=0&pause-unit=0", ""},
        {false, false, "&capitals&speech=on&pause-unit=0", "&pause-unit=0"},
        {false, false, "&speech=off", ""},
        {false, true, "&speech=on", ""},
        {false, true, "&speech=off", "&speech=on"},
        {true, true, "&credit=Room%2012&speech=on", "&credit=Room 12&capitals&speech=on"},
    };
    httplib::Client c = client();
    // Otherwise the client would follow the redirect by itself, and the test would see the page
    // and not the 303 with its Location.
    c.set_follow_location(false);
    for (const Case& test : cases) {
        SchoolClass changed = schoolClass();
        changed.capitals = test.capitals;
        changed.speech = test.speech;
        // Changed while the server runs: it has to look the class up for each request to answer by
        // these settings.
        store_->updateClass(changed);
        const std::string asked = "/?class=" + code + test.query;
        auto answer = c.Get(asked);
        ASSERT_TRUE(answer) << asked;
        if (test.location.empty()) {
            EXPECT_EQ(answer->status, 200)
                << asked << " -> " << answer->get_header_value("Location");
            EXPECT_EQ(answer->body, "<!DOCTYPE html>") << asked;
        } else {
            EXPECT_EQ(answer->status, 303) << asked;
            EXPECT_EQ(answer->get_header_value("Location"), "/?class=" + code + test.location)
                << asked;
            // The target depends on settings that can change at any time. A browser that kept the
            // redirect would go on opening the lesson by the old ones.
            EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store");
        }
    }
    // The address's own arguments are sent on as they came (the client above reads its
    // Location decoded).
    testing::RawConnection raw(server_->port());
    raw.send("GET /?class=" + code +
             "&credit=Room%2012%26B HTTP/1.1\r\nHost: 127.0.0.1\r\n"
             "Connection: close\r\n\r\n");
    const std::string answer = raw.receive(std::chrono::seconds(5));
    EXPECT_NE(
        answer.find("Location: /?class=" + code + "&credit=Room%2012%26B&capitals&speech=on\r\n"),
        std::string::npos)
        << answer;
    // Another class's code, a wrong one, or none: the page, as it was asked for.
    const SchoolClass theirs = store_->classesOf(store_->teacherNamed("Mr Obi")->id).at(0);
    // This server's class still has both settings on, so an address taken for one of its own links
    // would be redirected; 200 shows that it was left alone.
    for (const std::string& asked :
         {"/?class=" + theirs.classCode, std::string("/?class=wrong-code"), std::string("/")}) {
        auto answer = c.Get(asked);
        ASSERT_TRUE(answer) << asked;
        EXPECT_EQ(answer->status, 200) << asked;
    }
}

// Runs every test above once for each engine. GoogleTest puts the name into the test's name, so
// each must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, SchoolServerTest,
                         ::testing::ValuesIn(testing::enginesUnderTest()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talmiro
