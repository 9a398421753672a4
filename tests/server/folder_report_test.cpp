// The report of the server of one score folder (no database): the folder read as `talmiro
// report` reads it, its saves' records and list copies included, so a lesson of a teacher's
// 3-word list stopped with F10 reads "stopped at word 2 of 3, F10", and its filtered page,
// gradebook files and students' page are the command's.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/word_list_file.h"
#include "data/word_points.h"
#include "records/hidden_folder.h"
#include "records/save_record.h"
#include "records/sha256.h"
#include "report/class_csv.h"
#include "report/csv_rows.h"
#include "report/report_command.h"
#include "report/student_page.h"
#include "server/server_fixture.h"

namespace talmiro {
namespace {

using testing::cellOf;
using testing::CsvRows;
using testing::readCsv;
using testing::scoreFile;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Binary here and in fileContent, so the bytes on disk are the ones the digests are taken from;
// the temporary stream is closed at the end of its statement, before anyone reads the file.
void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string fileContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes saves straight into the server's folder, signs in as the teacher, and runs the report
// command on the same folder so its files can be compared with the server's answers.
struct FolderReportTest : ::testing::Test, testing::ServerFixture {
    // A save of a lesson of `list` as the lesson keeps it: the score file and its record, up to
    // word `words`.
    void save(const std::string& file, int words, const ListIdentity& list, LessonEnding ending) {
        const std::filesystem::path root = folder.path();
        write(root / testing::scoreFileNameOnDisk(file), file);
        SaveRecord record;
        record.scoreFileName = testing::scoreFileNameOnDisk(file);
        // Taken from the same text written above; the record's path is derived from it too, so the
        // record is tied to the file's content.
        record.scoreFileDigest = sha256Digest(file);
        record.list = list;
        record.display = "window";
        record.ending = ending;
        // Each word the drill came to, the last one cut short unless the lesson finished.
        for (int i = 1; i <= words; ++i) {
            WordDetail word;
            word.index = i;
            // With `words` 2 and Hotkey, word 1 is finished with 4000 ms and word 2 is unfinished
            // with -1; with Finished, the last one is finished too.
            word.finished = i < words || ending == LessonEnding::Finished;
            word.goOnMs = word.finished ? 4000 : -1;
            record.words.push_back(word);
        }
        write(std::filesystem::path(programFolderIn(root.string())) /
                  saveRecordPath(record.scoreFileDigest),
              saveRecordText(record));
    }

    std::string signInCookie() {
        auto result = client().Post("/report/sign-in", "code=" + std::string(testing::kTeacherCode),
                                    "application/x-www-form-urlencoded");
        EXPECT_TRUE(result && result->status == 303);
        const std::string cookie = result ? result->get_header_value("Set-Cookie") : "";
        // Only the name=value pair goes back in a Cookie header; the attributes after the first
        // semicolon are cut. With no answer at all the result is empty, the failure already noted.
        return cookie.substr(0, cookie.find(';'));
    }

    std::string command(std::vector<std::string> arguments, const std::string& name) {
        const std::filesystem::path out = folder.path() / "out";
        // Cleared of an earlier call's files, or the search below could return one of them.
        std::filesystem::remove_all(out);
        arguments.push_back("--out=" + out.string());
        arguments.push_back(folder.path().string());
        std::ostringstream said;
        std::istringstream none;
        EXPECT_EQ(runReportCommand(arguments, none, said, said, false), 0) << said.str();
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            // Only the start of the name is given and the directory order is unspecified, so one
            // file at most should begin with it.
            if (entry.path().filename().string().starts_with(name)) {
                return fileContent(entry.path());
            }
        }
        ADD_FAILURE() << "no " << name;
        return {};
    }
};

TEST_F(FolderReportTest, TheFoldersSavesAreJudgedByTheirOwnListAndFiltered) {
    WordTable table = builtInWordTable();
    // The sentinel at index 4 leaves words 1 to 3, the 3 in the endings expected below.
    table[4].word = std::string(kSentinelWord);
    const std::string bytes = writeWordList(table, "Week 1");
    const ListIdentity week{sha256Digest(bytes), "Week 1", false};
    // The copy is filed under the digest of its own bytes, the same digest both records carry in
    // their list.
    write(
        std::filesystem::path(programFolderIn(folder.path().string())) / listCopyPath(week.digest),
        bytes);
    save(scoreFile("ANNA", "OPE", 5, 0, 3), 3, week, LessonEnding::Finished);
    save(scoreFile("BORIS", "OPF", 2, 0, 2), 2, week, LessonEnding::Hotkey);
    start();
    const httplib::Headers teacher = {{"Cookie", signInCookie()}};

    auto page = client().Get("/report/", teacher);
    ASSERT_EQ(page->status, 200);
    EXPECT_TRUE(has(page->body, "stopped at word 2 of 3, F10")) << page->body;
    // A count out of 48 would mean a save was measured by a list other than its own.
    EXPECT_FALSE(has(page->body, "of 48"));
    const CsvRows students = readCsv(client().Get("/report/class-students.csv", teacher)->body);
    EXPECT_EQ(cellOf(students, "ANNA", "Ending"), "finished");
    EXPECT_EQ(cellOf(students, "BORIS", "Unfinished"), "stopped at word 2 of 3, F10");

    auto filtered = client().Get("/report/?section=OPF", teacher);
    ASSERT_EQ(filtered->status, 200);
    EXPECT_TRUE(has(filtered->body, "<h1>Class results: section OPF</h1>"));
    EXPECT_FALSE(has(filtered->body, "ANNA"));
    // No such date: February has no 30th, and a letter trails it.
    EXPECT_EQ(client().Get("/report/?until=2026-02-30x", teacher)->status, 400);

    // Each entry pairs a query with the command's options for the same choice and the start of the
    // file's name, so best=1&section=OPE goes with --best and --section=OPE.
    for (const auto& [query, arguments, name] :
         {std::tuple{std::string("kind=moodle"), std::vector<std::string>{"--gradebook=moodle"},
                     std::string("gradebook-moodle-")},
          std::tuple{std::string("kind=csv&best=1&section=OPE"),
                     std::vector<std::string>{"--gradebook=csv", "--best", "--section=OPE"},
                     std::string("gradebook-grades-")}}) {
        SCOPED_TRACE(query);
        auto file = client().Get("/report/gradebook.csv?" + query, teacher);
        ASSERT_EQ(file->status, 200);
        EXPECT_EQ(file->body, command(arguments, name));
    }
    auto pages = client().Get(std::string("/report/") + kStudentPagesName, teacher);
    EXPECT_EQ(pages->status, 200);
    EXPECT_TRUE(has(pages->body, "id=\"OPF-BORIS\""));
    // Without the teacher's session, none of them.
    for (const char* address : {"/report/?section=OPF", "/report/gradebook.csv?kind=moodle",
                                "/report/class-students.html", "/report/class-averages.csv"}) {
        SCOPED_TRACE(address);
        // No Cookie header this time; the body is checked as well as the status, since a refusal
        // could still carry a pupil's name.
        auto refused = client().Get(address);
        EXPECT_EQ(refused->status, 403);
        EXPECT_FALSE(has(refused->body, "BORIS"));
    }
}

}  // namespace
}  // namespace talmiro
