/*
 * Runs the report command in throwaway folders and checks what its caller sees: the status, the
 * text on standard error and the files left behind. The first test is a table: a case prepares the
 * current folder, the command gets the case's arguments, and status, message and files are
 * compared. The others check the help text and a second run over the same folder. The command is
 * handed its output streams, so the tests read them as strings.
 */
#include "report/report_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "records/saved_lesson.h"
#include "records/temp_directory.h"

namespace talmiro::testing {
namespace {

namespace fs = std::filesystem;

TEST(ReportCommand, ExitStatusAndOneClearLineForEachOutcome) {
    struct Case {
        const char* what;
        std::function<void()> prepare;  // in a fresh current folder
        std::vector<std::string> arguments;
        int status;
        std::string error;                 // standard error, whole
        std::vector<std::string> written;  // files that must exist afterwards
    };
    // Cases with this setup have one readable score file, so a failure in them comes from the
    // arguments or the output folder and not from missing scores.
    const auto oneStudent = [] { saveLesson(SavedLesson("ANNA", "OPC")); };
    const std::vector<std::string> all = {"class-report.html", "class-students.csv",
                                          "class-words.csv", "class-averages.csv",
                                          "class-students.html"};
    const Case cases[] = {
        {"the current folder", oneStudent, {}, 0, "", all},
        {"--out, made when missing",
         oneStudent,
         {"--out=a/b"},
         0,
         "",
         {"a/b/class-report.html", "a/b/class-students.csv", "a/b/class-words.csv"}},
        {"--help", [] {}, {"--help"}, 0, "", {}},
        {"--scores names the folder, as for the lesson",
         [] {
             // saveLesson writes into the current folder, so the setup steps into class for the
             // save and back out again; otherwise --scores=class would find no score file there.
             fs::create_directory("class");
             fs::current_path("class");
             saveLesson(SavedLesson("ANNA", "OPC"));
             fs::current_path("..");
         },
         {"--scores=class"},
         0,
         "",
         {"class/class-report.html", "class/class-students.csv", "class/class-words.csv"}},
        {"--scores and a FOLDER as well",
         oneStudent,
         {"--scores=.", "other"},
         2,
         "talmiro report: one folder only, not 'other' as well (try talmiro report --help)\n",
         {}},
        {"an unknown option",
         oneStudent,
         {"--bogus"},
         2,
         "talmiro report: unknown option '--bogus' (try talmiro report --help)\n",
         {}},
        {"two folders",
         oneStudent,
         {".", "other"},
         2,
         "talmiro report: one folder only, not 'other' as well (try talmiro report --help)\n",
         {}},
        {"--out without a folder",
         oneStudent,
         {"--out="},
         2,
         "talmiro report: --out needs a folder (try talmiro report --help)\n",
         {}},
        {"a folder that is not there",
         [] {},
         {"missing"},
         2,
         "talmiro report: missing: no such folder\n",
         {}},
        {"a file named as the folder",
         [] { writeFile("plain", "x"); },
         {"plain"},
         2,
         "talmiro report: plain: not a folder\n",
         {}},
        {"no score file",
         [] { writeFile("notes.txt", "x"); },
         {},
         1,
         "talmiro report: no score files (*.KVL) in .\n",
         {}},
        {"only damaged files",
         [] { writeFile("!CANNA.KVL", "!CANNA.KVL\n"); },
         {},
         1,
         "talmiro report: no readable score file with a student's results in .\n",
         {}},
        {"a file where the output folder should be",
         [&] {
             // A plain file holds the name taken, so no folder can be made there.
             oneStudent();
             writeFile("taken", "x");
         },
         {"--out=taken"},
         3,
         "",
         {}},
        {"a score file name in small letters, as a copy may give",
         [] {
             saveLesson(SavedLesson("ANNA", "OPC"));
             fs::rename("!CANNA.KVL", "!canna.kvl");
         },
         {},
         0,
         "",
         all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and before prepare runs, because prepare and the command use
        // relative names; a report left by one case would upset the next one's check that none was
        // written.
        TempDirectory dir;
        c.prepare();
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runReportCommand(c.arguments, out, err), c.status);
        // After this prefix comes text the test leaves open, so a match at position 0 is asked for
        // and not the whole message.
        if (c.status == 3) {
            EXPECT_EQ(err.str().rfind("talmiro report: cannot make taken: ", 0), 0u) << err.str();
        } else {
            EXPECT_EQ(err.str(), c.error);
        }
        for (const std::string& name : c.written) {
            EXPECT_TRUE(fs::is_regular_file(name)) << name;
        }
        // A refused or failed run must not leave a page in the current folder, not even where
        // oneStudent gave it scores to report.
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists("class-report.html"));
        }
    }
}

TEST(ReportCommand, HelpNamesTheFilesAndTheExitStatus) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runReportCommand({"--help"}, out, err), 0);
    for (const char* text :
         {"Usage: talmiro report [FOLDER | --scores=FOLDER] [--out=DIR]", "NAME.KVL.~N~",
          "class-report.html", "class-students.csv", "class-words.csv", "Exit status: 0"}) {
        EXPECT_NE(out.str().find(text), std::string::npos) << text;
    }
}

// A report run again replaces its files whole and leaves nothing else behind.
TEST(ReportCommand, ARunAgainReplacesTheFilesAndLeavesNoTemporaryOne) {
    TempDirectory dir;
    saveLesson(SavedLesson("ANNA", "OPC"));
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runReportCommand({}, out, err), 0);
    saveLesson(SavedLesson("BEN", "OPC"));
    ASSERT_EQ(runReportCommand({}, out, err), 0);
    // The whole listing is compared, so one stray file of either run fails the test.
    EXPECT_EQ(dir.listing(),
              "!CANNA.KVL\n!CBEN.KVL\nclass-averages.csv\nclass-report.html\nclass-students.csv\n"
              "class-students.html\nclass-words.csv\n");
    // BEN was saved between the runs, so finding his row shows that the second run's content took
    // the place of the first's.
    EXPECT_NE(fileContent(dir.path() / "class-students.csv").find("BEN,OPC"), std::string::npos);
}

}  // namespace
}  // namespace talmiro::testing
