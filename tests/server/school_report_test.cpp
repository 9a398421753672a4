// The class report on the school's server, against every engine, as `talmiro report` makes it:
// each result judged by the word list it was taught (a class taught a 3-word list reads "of 3"),
// the page and its files filtered by section and date, the gradebook files byte for byte the
// command's with the roster's external IDs added, and each student's own page, all for the
// class's own teacher alone.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "data/word_list_file.h"
#include "data/word_points.h"
#include "data/word_table.h"
#include "records/save_record.h"
#include "records/sha256.h"
#include "report/class_csv.h"
#include "report/class_results.h"
#include "report/csv_rows.h"
#include "report/report_command.h"
#include "report/student_page.h"
#include "server/local_clock.h"
#include "server/school_services.h"
#include "server/school_store.h"
#include "server/server_fixture.h"
#include "server/storage/engines.h"

namespace talmiro {
namespace {

using testing::cellOf;
using testing::CsvRows;
using testing::readCsv;
using testing::scoreFile;

const char* const kForm = "application/x-www-form-urlencoded";

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string fileContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The built-in list's first three words under a title of its own: a teacher's short list.
std::string threeWordList() {
    WordTable table = builtInWordTable();
    table[4].word = std::string(kSentinelWord);
    return writeWordList(table, "Week 1");
}

// A reply line of the page's details for word `index` of the built-in words: the right
// answers, after one wrong first-question reply when `wrongFirst`.
std::string wordLine(int index, bool wrongFirst, bool finished = true) {
    const WordTable table = builtInWordTable();
    const WordEntry& entry = table[index];
    const std::string wrong = std::to_string(entry.affixKind == 1 ? 2 : 1);
    return "word: " + std::to_string(index) + "; affix: " + (wrongFirst ? wrong + "," : "") +
           std::to_string(entry.affixKind) + "; class: " + std::to_string(entry.wordClass) +
           "; finished: " + (finished ? "yes" : "no") +
           "; go on ms: " + (finished ? "4000" : "-1") + "\n";
}

class SchoolReportTest : public ::testing::TestWithParam<testing::EngineUnderTest> {
protected:
    void SetUp() override {
        auto database = GetParam().make(data_.path().string(), problem_);
        if (!database) {
            GTEST_SKIP() << GetParam().name << ": " << problem_;
        }
        store_ = SchoolStore::open(std::move(database), nullptr, problem_);
        ASSERT_TRUE(store_) << problem_;
        std::filesystem::create_directory(root());
        rossiCode_ = store_->addTeacher("Ms Rossi", false, std::time(nullptr)).code;
        obiCode_ = store_->addTeacher("Mr Obi", false, std::time(nullptr)).code;
        ServerSettings settings;
        settings.bindAddress = "127.0.0.1";
        settings.port = 0;
        settings.school = store_.get();
        settings.roster = rosterServicesFor(*store_);
        settings.classesRoot = root();
        settings.classServices = [store = store_.get()](const SchoolClass& schoolClass) {
            return withSchoolDatabase(folderScoreServices(schoolClass.scoreFolder), *store,
                                      schoolClass);
        };
        settings.webFiles.byName["index.html"] = {"text/html; charset=utf-8", "<!DOCTYPE html>"};
        server_ = std::make_unique<ClassServer>(settings, folderScoreServices(root()),
                                                [](const std::string&) {});
        ASSERT_EQ(server_->listen(), "");
        thread_ = std::thread([this] { server_->serve(); });
        rossi_ = {{"Cookie", signIn(rossiCode_)}};
    }

    void TearDown() override {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }

    std::string root() const { return (data_.path() / "classes").string(); }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", server_->port());
        c.set_read_timeout(10, 0);
        return c;
    }

    std::string signIn(const std::string& code) {
        auto result = client().Post("/report/sign-in", "code=" + code, kForm);
        EXPECT_TRUE(result && result->status == 303);
        const std::string cookie = result ? result->get_header_value("Set-Cookie") : "";
        return cookie.substr(0, cookie.find(';'));
    }

    // A class of Ms Rossi's taught the 3-word list from the start, as her pages make it.
    std::int64_t makeClassOfThreeWords() {
        auto made =
            client().Post("/report/classes", rossi_, "name=7B&section=OPE&list=&folder=7B", kForm);
        EXPECT_TRUE(made && made->status == 303);
        const std::string to = made->get_header_value("Location");
        classId_ = std::stoll(to.substr(std::string("/report/class/").size()));
        pages_ = "/report/class/" + std::to_string(classId_) + "/";
        const std::string list = threeWordList();
        auto sent =
            client().Post(pages_ + "words", rossi_,
                          httplib::MultipartFormDataItems{{"list", list, "week1.csv", "text/csv"}});
        EXPECT_EQ(sent->status, 200) << sent->body;
        auto used =
            client().Post(pages_ + "words/use", rossi_, "list=" + sha256Digest(list), kForm);
        EXPECT_EQ(used->status, 200) << used->body;
        listDigest_ = sha256Digest(list);
        return classId_;
    }

    SchoolClass schoolClass() { return *store_->classById(classId_); }

    // An upload as the page sends it: the file, then its replies.
    void upload(const std::string& file, const std::string& list, const std::string& details) {
        auto sent = client().Post("/api/scores?class=" + schoolClass().classCode +
                                      (list.empty() ? "" : "&list=" + list) +
                                      "&details=" + std::to_string(details.size()),
                                  file + details, "application/octet-stream");
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->status, 201) << sent->body;
    }

    // A result kept as an upload is, with the date and record given.
    void keep(const std::string& file, const std::string& login, const std::string& section,
              const std::string& record = "") {
        ResultToKeep row;
        row.classId = classId_;
        row.fileName = testing::scoreFileNameOnDisk(file);
        row.scoreFile = file;
        row.saveRecord = record;
        row.loginName = login;
        row.section = section;
        row.arrived_s = std::time(nullptr);
        row.sender = "127.0.0.1";
        store_->keepResults({row});
    }

    httplib::Result get(const std::string& rest, const httplib::Headers& headers) {
        return client().Get(pages_ + rest, headers);
    }

    // What `talmiro report` writes for these arguments over the class's exported folder.
    std::string commandFile(std::vector<std::string> arguments, const std::string& name) {
        const std::filesystem::path out = data_.path() / "command";
        std::filesystem::remove_all(out);
        arguments.push_back("--out=" + out.string());
        arguments.push_back(schoolClass().scoreFolder);
        std::ostringstream said;
        std::istringstream none;
        EXPECT_EQ(runReportCommand(arguments, none, said, said, false), 0) << said.str();
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            if (entry.path().filename().string().starts_with(name)) {
                return fileContent(entry.path());
            }
        }
        ADD_FAILURE() << "no " << name << " in " << said.str();
        return {};
    }

    testing::TempDirectory data_;
    std::string problem_;
    std::unique_ptr<SchoolStore> store_;
    std::unique_ptr<ClassServer> server_;
    std::thread thread_;
    std::string rossiCode_;
    std::string obiCode_;
    httplib::Headers rossi_;
    std::int64_t classId_ = 0;
    std::string pages_;
    std::string listDigest_;
};

// A class taught a teacher's 3-word list, then the built-in words: every result is judged by
// its own list, so a finished attempt is finished and one cut short says how far of 3 it got.
TEST_P(SchoolReportTest, EachResultIsJudgedByTheListItWasTaught) {
    makeClassOfThreeWords();
    upload(scoreFile("ANNA", "OPE", 5, 1, 3), listDigest_,
           wordLine(1, true) + wordLine(2, false) + wordLine(3, false));
    upload(scoreFile("BORIS", "OPE", 2, 0, 2), listDigest_,
           wordLine(1, false) + wordLine(2, false, false));
    // Stopped with F10, as a lesson's own record says.
    SaveRecord f10;
    const std::string clara = scoreFile("CLARA", "OPE", 1, 0, 2);
    f10.scoreFileName = "!ECLARA.KVL";
    f10.scoreFileDigest = sha256Digest(clara);
    f10.list = {listDigest_, "Week 1", false};
    f10.ending = LessonEnding::Hotkey;
    keep(clara, "CLARA", "OPE", saveRecordText(f10));
    // Mid-term the class went back to the built-in words.
    upload(scoreFile("DAN", "OPE", 90, 0, 48), "", "");

    auto page = get("", rossi_);
    ASSERT_EQ(page->status, 200);
    EXPECT_TRUE(has(page->body, "Word list: Week 1")) << page->body;
    EXPECT_TRUE(has(page->body, "3 words, best possible score " + std::to_string(maximumScore([] {
                                    WordTable t = builtInWordTable();
                                    t[4].word = std::string(kSentinelWord);
                                    return t;
                                }()))));
    EXPECT_TRUE(has(page->body, "stopped at word 2 of 3, F10"));
    // The built-in part comes first; Week 1's knows nothing of 48 words.
    const std::size_t week = page->body.find("Word list: Week 1");
    ASSERT_NE(week, std::string::npos);
    EXPECT_TRUE(has(page->body.substr(0, week), "Word list: " + std::string(kBuiltInListTitle)));
    EXPECT_FALSE(has(page->body.substr(week), "of 48"));
    EXPECT_FALSE(has(page->body, "saved before the end"));

    const CsvRows students = readCsv(get(kStudentsCsvName, rossi_)->body);
    const struct {
        const char* login;
        const char* reached;
        const char* inList;
        const char* unfinished;
        const char* ending;
    } expected[] = {
        {"ANNA", "3", "3", "", "finished"},
        {"BORIS", "2", "3", "stopped at word 2 of 3, ending not recorded", "ending not recorded"},
        {"CLARA", "2", "3", "stopped at word 2 of 3, F10", "F10"},
        {"DAN", "48", "48", "", "finished"},
    };
    for (const auto& row : expected) {
        SCOPED_TRACE(row.login);
        EXPECT_EQ(cellOf(students, row.login, "Words reached"), row.reached);
        EXPECT_EQ(cellOf(students, row.login, "Words in the list"), row.inList);
        EXPECT_EQ(cellOf(students, row.login, "Unfinished"), row.unfinished);
        EXPECT_EQ(cellOf(students, row.login, "Ending"), row.ending);
    }
    EXPECT_EQ(cellOf(students, "ANNA", "List"), "Week 1");

    // Week 1's words: all three reached word 1, which ANNA alone missed; only ANNA word 3.
    const CsvRows words = readCsv(get(kWordsCsvName, rossi_)->body);
    const std::string first = builtInWordTable()[1].word;
    const std::string third = builtInWordTable()[3].word;
    int weekRows = 0;
    for (const auto& row : words) {
        if (row.size() > 1 && row.back() == "Week 1") {
            ++weekRows;
        }
    }
    EXPECT_EQ(weekRows, 3);
    const auto weekRow = [&](const std::string& word) {
        for (const auto& row : words) {
            if (row.size() > 1 && row[1] == word && row.back() == "Week 1") {
                return row;
            }
        }
        ADD_FAILURE() << word;
        return std::vector<std::string>{};
    };
    const auto column = [&](const char* heading) {
        return static_cast<std::size_t>(std::find(words[0].begin(), words[0].end(), heading) -
                                        words[0].begin());
    };
    EXPECT_EQ(weekRow(first).at(column("Students who reached it")), "3");
    EXPECT_EQ(weekRow(first).at(column(kMissedAffixQuestion)), "1");
    EXPECT_EQ(weekRow(third).at(column("Students who reached it")), "1");
    EXPECT_EQ(weekRow(third).at(column(kMissedAffixQuestion)), "0");
}

// The page and its files as `talmiro report --section --since --until` makes them: the
// heading says what they show, their links keep the filter, a bad value is refused with its
// reason, and the report of every result is untouched by it.
TEST_P(SchoolReportTest, TheReportTakesTheCommandsFilters) {
    makeClassOfThreeWords();
    keep(scoreFile("ANNA", "OPE", 5, 0, 48, "10:00:00", "12-01-2026"), "ANNA", "OPE");
    keep(scoreFile("BEA", "OPF", 6, 0, 48, "10:00:00", "12-15-2026"), "BEA", "OPF");
    keep(scoreFile("CYRIL", "OPF", 7, 0, 48, "10:00:00", "12-20-2026"), "CYRIL", "OPF");

    auto page = get("?section=opf&since=2026-12-10&until=2026-12-16", rossi_);
    ASSERT_EQ(page->status, 200);
    EXPECT_TRUE(has(page->body, "<h1>Class results: section OPF, 2026-12-10 to 2026-12-16</h1>"))
        << page->body.substr(0, 3000);
    EXPECT_TRUE(has(page->body, "BEA"));
    EXPECT_FALSE(has(page->body, "ANNA"));
    EXPECT_FALSE(has(page->body, "CYRIL"));
    const std::string query = "section=OPF&amp;since=2026-12-10&amp;until=2026-12-16";
    for (const std::string& link :
         {std::string(kStudentsCsvName) + "?" + query, std::string(kWordsCsvName) + "?" + query,
          "gradebook.csv?kind=moodle&amp;" + query,
          std::string(kStudentPagesName) + "?" + query + "#"}) {
        EXPECT_TRUE(has(page->body, "href=\"" + link)) << link;
    }
    // The form sets them, with no script.
    EXPECT_TRUE(has(page->body, "<form method=\"get\" action=\"./\">"));
    EXPECT_TRUE(has(page->body, "name=\"section\" size=\"6\" value=\"OPF\""));

    const CsvRows since =
        readCsv(get(std::string(kStudentsCsvName) + "?since=2026-12-15", rossi_)->body);
    ASSERT_EQ(since.size(), 3u);
    EXPECT_EQ(since[1][0], "BEA");
    EXPECT_EQ(since[2][0], "CYRIL");
    const CsvRows section =
        readCsv(get(std::string(kStudentsCsvName) + "?section=OPE", rossi_)->body);
    ASSERT_EQ(section.size(), 2u);
    EXPECT_EQ(section[1][0], "ANNA");

    const struct {
        std::string query;
        std::string reason;
    } refused[] = {
        {"?since=2026-13-01", "since needs a date as YYYY-MM-DD, not '2026-13-01'"},
        {"?until=yesterday", "until needs a date as YYYY-MM-DD, not 'yesterday'"},
        {"?since=2026-12-20&until=2026-12-01", "since 2026-12-20 is after until 2026-12-01"},
    };
    for (const auto& c : refused) {
        for (const std::string& rest :
             {std::string(), std::string(kWordsCsvName),
              std::string("gradebook.csv?kind=csv&") + c.query.substr(1)}) {
            const std::string address = rest.find('?') == std::string::npos ? rest + c.query : rest;
            SCOPED_TRACE(address);
            auto answer = get(address, rossi_);
            EXPECT_EQ(answer->status, 400);
            EXPECT_TRUE(has(answer->body, c.reason)) << answer->body;
        }
    }
    // The report of every result stays the whole class's, with the class's own pages linked;
    // the form's fields left empty ask for it too.
    for (const std::string& all : {std::string(), std::string("?section=&since=&until=")}) {
        SCOPED_TRACE(all);
        const std::string whole = get(all, rossi_)->body;
        EXPECT_TRUE(has(whole, "ANNA") && has(whole, "BEA") && has(whole, "CYRIL"));
        EXPECT_TRUE(has(whole, "<h1>Class results</h1>"));
        EXPECT_TRUE(has(whole, "href=\"" + pages_ + "roster\""));
    }
}

// Every gradebook file is the command's, byte for byte, over the folder the server exported;
// a roster's external ID fills the ID columns the command leaves empty.
TEST_P(SchoolReportTest, GradebookFilesAreTheCommandsWithTheRostersIds) {
    makeClassOfThreeWords();
    upload(scoreFile("ANNA", "OPE", 5, 1, 3), listDigest_,
           wordLine(1, true) + wordLine(2, false) + wordLine(3, false));
    upload(scoreFile("ANNA", "OPE", 6, 0, 3, "11:00:00"), listDigest_,
           wordLine(1, false) + wordLine(2, false) + wordLine(3, false));
    upload(scoreFile("BORIS", "OPE", 2, 0, 2), listDigest_,
           wordLine(1, false) + wordLine(2, false, false));
    upload(scoreFile("DAN", "OPE", 90, 0, 48), "", "");

    const struct {
        std::string query;
        std::vector<std::string> arguments;
        std::string name;
    } files[] = {
        {"kind=moodle", {"--gradebook=moodle"}, "gradebook-moodle-"},
        {"kind=canvas&best=1", {"--gradebook=canvas", "--best"}, "gradebook-canvas-"},
        {"kind=csv", {"--gradebook=csv"}, "gradebook-grades-"},
        {"kind=csv&best=1&section=OPE",
         {"--gradebook=csv", "--best", "--section=OPE"},
         "gradebook-grades-"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.query);
        auto answer = get("gradebook.csv?" + f.query, rossi_);
        ASSERT_EQ(answer->status, 200) << answer->body;
        const std::string disposition = answer->get_header_value("Content-Disposition");
        EXPECT_TRUE(disposition.starts_with("attachment; filename=\"" + f.name)) << disposition;
        EXPECT_TRUE(disposition.ends_with("-" + localNowText("%Y-%m-%d") + ".csv\""))
            << disposition;
        EXPECT_EQ(answer->body, commandFile(f.arguments, f.name));
    }
    for (const char* bad : {"kind=excel", "", "kind=csv&best=yes"}) {
        SCOPED_TRACE(bad);
        auto answer = get(std::string("gradebook.csv?") + bad, rossi_);
        EXPECT_EQ(answer->status, 400);
        EXPECT_TRUE(has(answer->body, "the gradebook file: ")) << answer->body;
    }

    // With a roster, its IDs: ANNA's and BORIS's entries give theirs; DAN is not on it.
    ASSERT_EQ(store_->replaceRoster(classId_, {{"Anna Berg", "ANNA", "OPE", "S-1001", ""},
                                               {"Boris Lind", "BORIS", "OPE", "S-1002", ""},
                                               {"Eve Moss", "EVE", "OPE", "", ""}}),
              "");
    const CsvRows moodle = readCsv(get("gradebook.csv?kind=moodle", rossi_)->body);
    EXPECT_EQ(cellOf(moodle, "ANNA", "ID number"), "S-1001");
    EXPECT_EQ(cellOf(moodle, "BORIS", "ID number"), "S-1002");
    EXPECT_EQ(cellOf(moodle, "DAN", "ID number"), "");
    const CsvRows canvas = readCsv(get("gradebook.csv?kind=canvas", rossi_)->body);
    EXPECT_EQ(cellOf(canvas, "ANNA", "SIS User ID"), "S-1001");
    EXPECT_EQ(cellOf(canvas, "ANNA", "ID"), "");
    const CsvRows plain = readCsv(get("gradebook.csv?kind=csv", rossi_)->body);
    EXPECT_EQ(cellOf(plain, "BORIS", "External ID"), "S-1002");
    // The roster's student with no result yet shows on the page.
    EXPECT_TRUE(has(get("", rossi_)->body, "Eve Moss"));
}

// Each student's own page, linked from the class table, as the command writes it.
TEST_P(SchoolReportTest, EachStudentHasAPageLinkedFromTheClassTable) {
    makeClassOfThreeWords();
    upload(scoreFile("ANNA", "OPE", 5, 1, 3), listDigest_,
           wordLine(1, true) + wordLine(2, false) + wordLine(3, false));
    const std::string page = get("", rossi_)->body;
    EXPECT_TRUE(has(page, "href=\"" + std::string(kStudentPagesName) + "#OPE-ANNA\"")) << page;
    auto students = get(kStudentPagesName, rossi_);
    ASSERT_EQ(students->status, 200);
    EXPECT_EQ(students->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(has(students->get_header_value("Content-Security-Policy"), "default-src 'none'"));
    EXPECT_TRUE(has(students->body, "id=\"OPE-ANNA\"")) << students->body.substr(0, 2000);
    EXPECT_TRUE(has(students->body, builtInWordTable()[1].word));
    // The command's page of the exported folder is the same but for the time it was made.
    const std::string command = commandFile({}, kStudentPagesName);
    const auto withoutTimes = [](const std::string& text) {
        static const std::regex kMadeAt("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}");
        return std::regex_replace(text, kMadeAt, "MADE");
    };
    EXPECT_EQ(withoutTimes(students->body), withoutTimes(command));
}

// Another teacher, or nobody, reaches none of the new addresses.
TEST_P(SchoolReportTest, OnlyTheClassesTeacherReachesItsReportFiles) {
    makeClassOfThreeWords();
    upload(scoreFile("ANNA", "OPE", 5, 0, 3), listDigest_, "");
    const httplib::Headers obi = {{"Cookie", signIn(obiCode_)}};
    // Each address, and whether it names the students (the words' and averages' files do not).
    const std::pair<std::string, bool> routes[] = {
        {"?section=OPE", true},
        {std::string(kStudentsCsvName) + "?since=2026-01-01", true},
        {std::string(kWordsCsvName) + "?section=OPE", false},
        {kAveragesCsvName, false},
        {"gradebook.csv?kind=moodle", true},
        {"gradebook.csv?kind=csv&best=1", true},
        {kStudentPagesName, true},
        {std::string(kStudentPagesName) + "?section=OPE", true},
    };
    for (const auto& [rest, named] : routes) {
        SCOPED_TRACE(rest);
        for (const std::string& at :
             {pages_, "/report/class/" + std::to_string(classId_ + 1000) + "/"}) {
            auto other = client().Get(at + rest, obi);
            ASSERT_TRUE(other);
            EXPECT_TRUE(other->status == 403 || other->status == 404) << other->status;
            EXPECT_FALSE(has(other->body, "ANNA"));
            EXPECT_FALSE(has(other->body, "Week 1"));
        }
        auto nobody = client().Get(pages_ + rest);
        ASSERT_TRUE(nobody);
        EXPECT_FALSE(has(nobody->body, "ANNA"));
        EXPECT_FALSE(has(nobody->body, "Week 1"));
        auto own = get(rest, rossi_);
        EXPECT_EQ(own->status, 200);
        EXPECT_TRUE(has(own->body, named ? "ANNA" : "Week 1")) << own->body;
    }
}

// The single-class start on the database keeps its addresses, for its teacher alone.
TEST_P(SchoolReportTest, TheSingleClassServersAddressesAreItsTeachersAlone) {
    makeClassOfThreeWords();
    upload(scoreFile("ANNA", "OPE", 5, 0, 3), listDigest_, "");
    const std::string obi = signIn(obiCode_);
    ServerSettings settings;
    settings.bindAddress = "127.0.0.1";
    settings.port = 0;
    settings.school = store_.get();
    settings.classId = classId_;
    ClassServer single(
        settings,
        withSchoolDatabase(folderScoreServices(schoolClass().scoreFolder), *store_, schoolClass()),
        [](const std::string&) {});
    ASSERT_EQ(single.listen(), "");
    std::thread serving([&] { single.serve(); });
    httplib::Client c("127.0.0.1", single.port());
    c.set_read_timeout(10, 0);
    for (const std::string rest :
         {"?section=OPE", "class-students.csv?section=OPE", "gradebook.csv?kind=canvas",
          "class-students.html", "class-averages.csv"}) {
        SCOPED_TRACE(rest);
        auto other = c.Get("/report/" + rest, {{"Cookie", obi}});
        ASSERT_TRUE(other);
        EXPECT_EQ(other->status, 403);
        EXPECT_FALSE(has(other->body, "ANNA"));
        auto own = c.Get("/report/" + rest, rossi_);
        ASSERT_TRUE(own);
        EXPECT_EQ(own->status, 200);
    }
    single.stop();
    serving.join();
}

INSTANTIATE_TEST_SUITE_P(Engines, SchoolReportTest,
                         ::testing::ValuesIn(testing::enginesUnderTest()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talmiro
