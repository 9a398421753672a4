// One server for every class of the school's database, against every engine: teachers make
// their classes on the pages, each class is found by its code alone (its uploads, names, word
// list, report and settings its own), a teacher reaches only their own classes, and a restart
// keeps every class, code, roster and result.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "data/word_list_file.h"
#include "data/word_table.h"
#include "records/sha256.h"
#include "server/school_services.h"
#include "server/school_store.h"
#include "server/server_fixture.h"
#include "server/storage/engines.h"

namespace talmiro {
namespace {

using testing::scoreFile;

// Runs a ClassServer over a SchoolStore and checks what it does both in its HTTP answers and
// behind them, in the store and the score folders. SetUp opens the store, adds two teachers and
// starts the server on its own thread; the tests sign in with a teacher's code, make classes
// through the form and then send student requests with the class codes. The server uses the store
// through a plain pointer, so it is stopped before the store goes. The database and the folders
// lie in data_, which outlives a restart() within a test.
const char* const kForm = "application/x-www-form-urlencoded";

// Reads in binary, so no line end is changed on the way and the bytes can be compared with an
// upload. A file that cannot be opened gives an empty string.
std::string fileContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A list of the built-in words under another title, and one word changed: what a teacher sends.
std::string weekList(const std::string& title) {
    WordTable table;
    ClassDescriptions descriptions;
    loadWordTable(table, descriptions);
    table[4].word = std::string(kSentinelWord);
    return writeWordList(table, title);
}

class SchoolClassesTest : public ::testing::TestWithParam<testing::EngineUnderTest> {
protected:
    void SetUp() override {
        openStore();
        // Without a database openStore() leaves store_ empty and the reason in problem_, and the
        // engine's test is skipped, its body not run. A database that is there but does not open
        // has already been recorded as a failure.
        if (!store_) {
            GTEST_SKIP() << GetParam().name << ": " << problem_;
        }
        std::filesystem::create_directory(root());
        rossiCode_ = store_->addTeacher("Ms Rossi", false, std::time(nullptr)).code;
        obiCode_ = store_->addTeacher("Mr Obi", false, std::time(nullptr)).code;
        start();
    }

    // GoogleTest calls this after a skipped SetUp too, when no server was started; stop() allows
    // for that.
    void TearDown() override { stop(); }

    void openStore() {
        auto database = GetParam().make(data_.path().string(), problem_);
        if (database) {
            store_ = SchoolStore::open(std::move(database), nullptr, problem_);
            ASSERT_TRUE(store_) << problem_;
        }
    }

    void start() {
        ServerSettings settings;
        settings.bindAddress = "127.0.0.1";
        // Port 0 lets the system choose a free port, which client() then asks the server for.
        settings.port = 0;
        settings.school = store_.get();
        settings.roster = rosterServicesFor(*store_);
        settings.classesRoot = root();
        // Called with a class to give the services for it: its own score folder, tied to the
        // school's database. The capture holds the plain store pointer, so after restart() the
        // settings have to be built again for the new store.
        settings.classServices = [store = store_.get()](const SchoolClass& schoolClass) {
            return withSchoolDatabase(folderScoreServices(schoolClass.scoreFolder), *store,
                                      schoolClass);
        };
        settings.webFiles.byName["index.html"] = {"text/html; charset=utf-8", "<!DOCTYPE html>"};
        server_ = std::make_unique<ClassServer>(settings, folderScoreServices(root()),
                                                [](const std::string&) {});
        // Listening is finished before the thread starts, so a client can connect as soon as
        // start() returns, even if serve() has not begun to answer.
        ASSERT_EQ(server_->listen(), "");
        thread_ = std::thread([this] { server_->serve(); });
    }

    void stop() {
        // Not joinable means never started or stopped already, so a second call finds no thread to
        // end. The server's stop() has to come before join(), which waits for serve() to return.
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
        server_.reset();
    }

    // As the program does between two starts: nothing is kept but the database and folders.
    void restart() {
        // The order matters: the server goes first, then the store with its database, which is
        // then opened anew from the same folder.
        stop();
        store_.reset();
        openStore();
        start();
    }

    std::string root() const { return (data_.path() / "classes").string(); }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", server_->port());
        c.set_read_timeout(10, 0);
        return c;
    }

    std::string signIn(const std::string& code) {
        auto result = client().Post("/report/sign-in", "code=" + code, kForm);
        EXPECT_TRUE(result);
        EXPECT_EQ(result->status, 303);
        const std::string cookie = result->get_header_value("Set-Cookie");
        return cookie.substr(0, cookie.find(';'));
    }

    // The class made on the teacher's page; its id, read from the page it leads to.
    std::int64_t makeClass(const std::string& cookie, const std::string& name,
                           const std::string& folder, const std::string& list = "") {
        // The section is fixed at OPE. The values are not escaped, so a caller gives names and
        // digests that need none.
        auto made = client().Post(
            "/report/classes", {{"Cookie", cookie}},
            "name=" + name + "&section=OPE&list=" + list + "&folder=" + folder, kForm);
        EXPECT_TRUE(made);
        EXPECT_EQ(made->status, 303) << made->body;
        const std::string to = made->get_header_value("Location");
        EXPECT_EQ(to.rfind("/report/class/", 0), 0u) << to;
        // Reads the id behind the fixed start: "/report/class/12" gives 12.
        return std::stoll(to.substr(std::string("/report/class/").size()));
    }

    // Reads the class from the store at each call, so changes made through the server show. The
    // class has to exist, as the result is dereferenced at once.
    SchoolClass schoolClass(std::int64_t id) { return *store_->classById(id); }

    httplib::Result upload(const std::string& file, const std::string& code) {
        return client().Post(("/api/scores?class=" + code).c_str(), file,
                             "application/octet-stream");
    }

    // Members are destroyed from the last to the first, so the folder goes after the store and the
    // server that use files in it.
    testing::TempDirectory data_;
    std::string problem_;
    std::unique_ptr<SchoolStore> store_;
    std::unique_ptr<ClassServer> server_;
    std::thread thread_;
    std::string rossiCode_;
    std::string obiCode_;
};

TEST_P(SchoolClassesTest, EachClassIsFoundByItsCodeAndARestartKeepsEveryClassAndResult) {
    const std::string rossi = signIn(rossiCode_);
    const std::int64_t a = makeClass(rossi, "7B", "7B-2026");
    const std::int64_t b = makeClass(rossi, "7C", "7C-2026");
    const std::int64_t c = makeClass(signIn(obiCode_), "8A", "8A-2026");
    const std::string codeA = schoolClass(a).classCode;
    const std::string codeB = schoolClass(b).classCode;
    const std::string codeC = schoolClass(c).classCode;
    // The expected path is resolved as well, since a temporary folder can lie behind a symbolic
    // link.
    EXPECT_EQ(schoolClass(a).scoreFolder,
              (std::filesystem::canonical(root()) / "7B-2026").string());
    // Put straight into the store and not through the page, for class A only. Anna has no PIN and
    // Tom has 4711.
    ASSERT_EQ(store_->replaceRoster(
                  a, {{"Anna Berg", "ANNA", "OPE", "", ""}, {"Tom Lee", "TOM", "OPE", "", "4711"}}),
              "");

    // The same student's file in two classes: each in its own folder and rows.
    const std::string anna = scoreFile("ANNA", "OPE", 40);
    ASSERT_EQ(upload(anna, codeA)->status, 201);
    ASSERT_EQ(upload(scoreFile("ANNA", "OPE", 12), codeB)->status, 201);
    EXPECT_EQ(fileContent(schoolClass(a).scoreFolder + "/!EANNA.KVL"), anna);
    EXPECT_EQ(store_->results(a).size(), 1u);
    EXPECT_EQ(store_->results(b).size(), 1u);
    EXPECT_EQ(store_->results(c).size(), 0u);
    // The roster is class A's alone: a name not on it is refused there, taken in class C.
    EXPECT_EQ(upload(scoreFile("ZOE", "OPA", 33), codeA)->status, 403);
    EXPECT_EQ(upload(scoreFile("ZOE", "OPA", 33), codeC)->status, 201);
    EXPECT_TRUE(has(client().Get("/api/roster?class=" + codeA)->body, "Anna Berg"));
    EXPECT_EQ(client().Get("/api/roster?class=" + codeB)->body, "{\"names\":[]}");
    auto pin = client().Post("/api/roster?class=" + codeA, "login=TOM&section=OPE&pin=0000", kForm);
    EXPECT_EQ(pin->status, 403);
    EXPECT_EQ(
        client().Post("/api/started?class=" + codeB + "&login=ANNA&section=OPE", "", kForm)->status,
        204);

    // A code of no class is a wrong code, braked after a few.
    for (int i = 0; i < 6; ++i) {
        // Each of the six wrong codes still gets 403; the next request goes to another route and
        // gets 429, so the count is not kept for one route alone.
        EXPECT_EQ(upload(anna, "NOSUCHCODE")->status, 403) << i;
    }
    EXPECT_EQ(client().Get("/api/words?class=NOSUCHCODE")->status, 429);
    EXPECT_EQ(upload(anna, codeA)->status, 201) << "the right code is always taken";

    // A closed class refuses with its reason; the others go on.
    SchoolClass closed = schoolClass(b);
    closed.closed = true;
    // Written to the store behind the running server, which must see it at the next request
    // without a restart.
    store_->updateClass(closed);
    auto refused = upload(scoreFile("TOM", "OPE", 20), codeB);
    EXPECT_EQ(refused->status, 403);
    EXPECT_TRUE(has(refused->body, "closed")) << refused->body;

    restart();
    // Pages loaded before the restart still send with the codes they hold.
    EXPECT_EQ(upload(scoreFile("TOM", "OPE", 30), codeA)->status, 403) << "Tom has a PIN";
    EXPECT_EQ(client()
                  .Post("/api/scores?class=" + codeA + "&pin=4711", scoreFile("TOM", "OPE", 30),
                        "application/octet-stream")
                  ->status,
              201);
    EXPECT_EQ(upload(scoreFile("ZOE", "OPA", 34), codeC)->status, 201);
    EXPECT_EQ(upload(scoreFile("TOM", "OPE", 20), codeB)->status, 403);
    // A has Anna and Tom, where Anna's file was sent twice and counts once. B has only Anna, as
    // Tom's was refused. C has 2 because Zoe's two uploads are different files, so one login can
    // have more than one result.
    EXPECT_EQ(store_->results(a).size(), 2u);
    EXPECT_EQ(store_->results(b).size(), 1u);
    EXPECT_EQ(store_->results(c).size(), 2u);
    EXPECT_EQ(store_->roster(a).size(), 2u);
    EXPECT_EQ(schoolClass(a).classCode, codeA);

    // Each class's report is its own, built from the database, with its roster.
    const httplib::Headers again = {{"Cookie", signIn(rossiCode_)}};
    auto reportA = client().Get("/report/class/" + std::to_string(a) + "/", again);
    ASSERT_EQ(reportA->status, 200);
    EXPECT_TRUE(has(reportA->body, "TOM"));
    EXPECT_FALSE(has(reportA->body, "ZOE"));
    // Its links to its files are under the class's own address.
    EXPECT_TRUE(has(reportA->body, "href=\"class-students.csv\" download"));
    EXPECT_TRUE(has(reportA->body, "href=\"/report/class/" + std::to_string(a) + "/words\""));
    auto csvB = client().Get("/report/class/" + std::to_string(b) + "/class-students.csv", again);
    ASSERT_EQ(csvB->status, 200);
    EXPECT_TRUE(has(csvB->body, "ANNA"));
    EXPECT_FALSE(has(csvB->body, "TOM"));
    // Her page lists her two classes, not Mr Obi's.
    auto home = client().Get("/report/", again);
    ASSERT_EQ(home->status, 200);
    EXPECT_TRUE(has(home->body, "7B") && has(home->body, "7C"));
    EXPECT_FALSE(has(home->body, "8A"));
    EXPECT_TRUE(has(home->body, "/report/class/" + std::to_string(b) + "/roster"));
}

TEST_P(SchoolClassesTest, EachClassHasItsOwnWordListKeptWhereEveryServerFindsIt) {
    const std::string cookie = signIn(rossiCode_);
    const httplib::Headers rossi = {{"Cookie", cookie}};
    const std::int64_t a = makeClass(cookie, "7B", "7B");
    const std::int64_t b = makeClass(cookie, "7C", "7C");
    const std::string unit5 = weekList("Unit 5");
    // The digest of the file's bytes is the name by which the forms and the class refer to the
    // list.
    const std::string digest = sha256Digest(unit5);
    const std::string pagesA = "/report/class/" + std::to_string(a) + "/";
    // Only checks the list; the page it answers with holds the button whose form is posted below.
    auto checked =
        client().Post(pagesA + "words", rossi,
                      httplib::MultipartFormDataItems{{"list", unit5, "unit5.csv", "text/csv"}});
    ASSERT_EQ(checked->status, 200) << checked->body;
    EXPECT_TRUE(has(checked->body, "action=\"" + pagesA + "words/use\""));

    // A second server of the same database takes the button and teaches it at once.
    stop();
    // The store is kept, so unlike restart() only the server is new. It has not seen the upload,
    // and the sign-in from before has to hold there as well.
    start();
    ASSERT_EQ(client().Post(pagesA + "words/use", rossi, "list=" + digest, kForm)->status, 200);
    EXPECT_EQ(schoolClass(a).listDigest, digest);
    EXPECT_EQ(schoolClass(b).listDigest, "");
    EXPECT_EQ(client().Get("/api/words?class=" + schoolClass(a).classCode)->body, unit5);
    EXPECT_EQ(client().Get("/api/words?class=" + schoolClass(b).classCode)->status, 404);
    EXPECT_TRUE(std::filesystem::exists(schoolClass(a).scoreFolder + "/.talmiro"));

    // A kept list is offered to the next class made, and taught it from the start.
    auto home = client().Get("/report/", rossi);
    EXPECT_TRUE(has(home->body, "<option value=\"" + digest + "\">Unit 5</option>"));
    const std::int64_t d = makeClass(cookie, "7D", "7D", digest);
    EXPECT_EQ(client().Get("/api/words?class=" + schoolClass(d).classCode)->body, unit5);
    auto taken = client().Post("/api/scores?class=" + schoolClass(d).classCode + "&list=" + digest,
                               scoreFile("ANNA", "OPE", 3), "application/octet-stream");
    EXPECT_EQ(taken->status, 201) << taken->body;
}

TEST_P(SchoolClassesTest, TheNewClassFormRefusesWhatItCannotMakeAndMakesNothingThen) {
    const std::string cookie = signIn(rossiCode_);
    const httplib::Headers rossi = {{"Cookie", cookie}};
    const std::int64_t first = makeClass(cookie, "7B", "7B");
    struct Case {
        const char* what;
        httplib::Headers headers;
        std::string body;
        int status;
        const char* problemPart;
    };
    // Each case asks for a folder of its own, x1 to x6, apart from the one that repeats 7B, so
    // anything left behind could be told by its name. %2F is an escaped slash, so that folder
    // reads ../x2 and leads out of the root. The digest of 64 letters a has the right form and is
    // simply not kept.
    const std::vector<Case> cases = {
        {"no name", rossi, "name=&folder=x1", 422, "a name"},
        {"a path", rossi, "name=X&folder=..%2Fx2", 422, "letters, digits"},
        {"another class's folder", rossi, "name=X&folder=7B", 422, "Another class"},
        {"a list not kept", rossi, "name=X&folder=x3&list=sha256:" + std::string(64, 'a'), 422,
         "not kept"},
        {"a made-up list", rossi, "name=X&folder=x4&list=../../etc/passwd", 422, "not kept"},
        {"no sign-in", {}, "name=X&folder=x5", 403, "Sign in"},
        {"another site's page",
         {{"Cookie", cookie}, {"Origin", "http://evil.example"}},
         "name=X&folder=x6",
         403,
         "another site"},
    };
    for (const Case& c : cases) {
        auto result = client().Post("/report/classes", c.headers, c.body, kForm);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what;
        EXPECT_TRUE(has(result->body, c.problemPart)) << c.what << ": " << result->body;
    }
    // Counted in the store and then on disk: a refusal that came after the folder was made would
    // leave it behind here.
    EXPECT_EQ(store_->allClasses().size(), 1u);
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(root())) {
        folders.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(folders, std::vector<std::string>{"7B"});
    // A new class has capitals and no speech until its teacher says otherwise.
    EXPECT_TRUE(schoolClass(first).capitals);
    EXPECT_FALSE(schoolClass(first).speech);
}

TEST_P(SchoolClassesTest, AClassesCapitalsAndSpeechReachItsStudentsPageAlone) {
    const std::string cookie = signIn(rossiCode_);
    const httplib::Headers rossi = {{"Cookie", cookie}};
    const std::int64_t a = makeClass(cookie, "7B", "7B");
    const std::int64_t b = makeClass(cookie, "7C", "7C");
    const std::string pagesA = "/report/class/" + std::to_string(a) + "/";
    auto page = client().Get(pagesA + "class", rossi);
    ASSERT_EQ(page->status, 200);
    // The link stands in HTML, so its '&' is escaped, and capitals is in it because the class has
    // them.
    EXPECT_TRUE(has(page->body, "/?class=" + schoolClass(a).classCode + "&amp;capitals"));
    EXPECT_TRUE(has(page->body, "action=\"" + pagesA + "class/settings\""));
    // An HTML form leaves out a box that is not ticked, so the missing capitals field turns
    // capitals off while speech=1 turns speech on.
    auto changed = client().Post(pagesA + "class/settings", rossi, "speech=1&retention=0", kForm);
    ASSERT_EQ(changed->status, 200);
    EXPECT_FALSE(schoolClass(a).capitals);
    EXPECT_TRUE(schoolClass(a).speech);
    EXPECT_TRUE(schoolClass(b).capitals);

    // Opens the student's page with the link as first handed out, capitals included, and gives the
    // address it is sent on to, or nothing if the page is answered directly.
    const auto opened = [&](std::int64_t id) {
        auto result = client().Get("/?class=" + schoolClass(id).classCode + "&capitals");
        EXPECT_TRUE(result);
        return result->status == 303 ? result->get_header_value("Location") : std::string();
    };
    // Class A no longer has capitals and now has speech, so the old link is sent on to one that
    // says so.
    EXPECT_EQ(opened(a), "/?class=" + schoolClass(a).classCode + "&speech=on");
    EXPECT_EQ(opened(b), "") << "class B's link says what it has";
}

// Every teacher route of a class, tried with another teacher's cookie on it and with a class
// that does not exist: nothing is shown and nothing changes.
TEST_P(SchoolClassesTest, ATeacherReachesOnlyTheirOwnClassesOnEveryRoute) {
    const std::string rossi = signIn(rossiCode_);
    const std::int64_t mine = makeClass(rossi, "7B", "7B");
    ASSERT_EQ(upload(scoreFile("ANNA", "OPE", 40), schoolClass(mine).classCode)->status, 201);
    const SchoolClass before = schoolClass(mine);
    const std::string folderBefore = fileContent(before.scoreFolder + "/!EANNA.KVL");
    const std::string obi = signIn(obiCode_);
    const std::string list = weekList("Unit 5");
    const httplib::MultipartFormDataItems listForm = {{"list", list, "unit5.csv", "text/csv"}};
    const httplib::MultipartFormDataItems rosterForm = {
        {"roster", "display name,login name,section\nEve Moss,EVE,OPE\n", "r.csv", "text/csv"}};
    for (const std::int64_t id : {mine, mine + 1000}) {
        const std::string at = "/report/class/" + std::to_string(id) + "/";
        // Mr Obi is properly signed in, so a refusal here is about whose class it is and not about
        // a missing sign-in.
        const httplib::Headers headers = {{"Cookie", obi}};
        // The requests are wrapped in functions so that each is sent in the loop below, under its
        // own name. They hold at and headers by reference and are used up before this turn of the
        // outer loop ends.
        const std::vector<std::pair<std::string, std::function<httplib::Result()>>> routes = {
            {"GET report", [&] { return client().Get(at, headers); }},
            {"GET students csv", [&] { return client().Get(at + "class-students.csv", headers); }},
            {"GET words csv", [&] { return client().Get(at + "class-words.csv", headers); }},
            {"GET words", [&] { return client().Get(at + "words", headers); }},
            {"POST words", [&] { return client().Post(at + "words", headers, listForm); }},
            {"POST words/use",
             [&] {
                 return client().Post(at + "words/use", headers, "list=" + sha256Digest(list),
                                      kForm);
             }},
            {"GET roster", [&] { return client().Get(at + "roster", headers); }},
            {"POST roster", [&] { return client().Post(at + "roster", headers, rosterForm); }},
            {"POST roster/apply",
             [&] { return client().Post(at + "roster/apply", headers, "file=x&content=", kForm); }},
            {"GET class", [&] { return client().Get(at + "class", headers); }},
            {"POST class/renew",
             [&] { return client().Post(at + "class/renew", headers, "", kForm); }},
            {"POST class/settings",
             [&] {
                 return client().Post(at + "class/settings", headers, "closed=1&speech=1", kForm);
             }},
        };
        for (const auto& [route, send] : routes) {
            const httplib::Result result = send();
            ASSERT_TRUE(result) << route;
            EXPECT_TRUE(result->status == 403 || result->status == 404)
                << id << " " << route << ": " << result->status;
            EXPECT_FALSE(has(result->body, "ANNA")) << route;
            // The class code would let its holder send uploads, so even a refusal must not show
            // it.
            EXPECT_FALSE(has(result->body, before.classCode)) << route;
        }
    }
    // Nor does his page list it.
    EXPECT_FALSE(has(client().Get("/report/", {{"Cookie", obi}})->body, "7B"));
    const SchoolClass after = schoolClass(mine);
    EXPECT_EQ(after.classCode, before.classCode);
    EXPECT_EQ(after.closed, before.closed);
    EXPECT_EQ(after.speech, before.speech);
    EXPECT_EQ(after.listDigest, before.listDigest);
    EXPECT_TRUE(store_->roster(mine).empty());
    EXPECT_EQ(store_->results(mine).size(), 1u);
    EXPECT_EQ(fileContent(before.scoreFolder + "/!EANNA.KVL"), folderBefore);
    // Her own cookie opens it, at its one address only.
    EXPECT_EQ(
        client().Get("/report/class/" + std::to_string(mine) + "/", {{"Cookie", rossi}})->status,
        200);
    // Each class has one spelling of its address: a leading zero, a missing last slash, a plus
    // sign and a number too large for 64 bits are all 404, and so are report addresses that name
    // no class. The std::string(...) around plain literals gives the list one element type.
    for (const std::string& other :
         {"/report/class/0" + std::to_string(mine) + "/", "/report/class/" + std::to_string(mine),
          "/report/class/+" + std::to_string(mine) + "/",
          std::string("/report/class/99999999999999999999/"), std::string("/report/words"),
          std::string("/report/class")}) {
        const auto result = client().Get(other, {{"Cookie", rossi}});
        ASSERT_TRUE(result) << other;
        EXPECT_EQ(result->status, 404) << other;
    }
}

// Runs every TEST_P above once for each engine and names the runs after it, so engine names have
// to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, SchoolClassesTest,
                         ::testing::ValuesIn(testing::enginesUnderTest()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talmiro
