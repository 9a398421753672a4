// What the class server asks of the rest of the program: whether an upload is a score file and
// under which name it belongs, storing it, and the class report. Kept to plain functions so
// that the server can be tested with any of them replaced.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace talmiro {

struct UploadCheck {
    std::string fileName;  // the name on disk, built from the file's own line 1
    std::string reason;    // empty when the upload is a well-formed score file

    bool accepted() const { return reason.empty(); }
};

struct StoreOutcome {
    std::string backupName;  // the name the earlier file is kept under; empty if there was none
    std::string problem;     // empty when the file is stored

    bool stored() const { return problem.empty(); }
};

struct ClassReport {
    std::string page;         // class-report.html
    std::string studentsCsv;  // class-students.csv
    std::string wordsCsv;     // class-words.csv
};

struct ScoreServices {
    std::function<UploadCheck(std::string_view bytes)> checkUpload;
    std::function<StoreOutcome(const std::string& fileName, std::string_view bytes)> store;
    std::function<ClassReport()> buildReport;
};

// Empty when score files can be stored in `folder`; otherwise one line naming the folder and
// the reason.
std::string scoreFolderProblemLine(const std::string& folder);

// The program's own score-file reading, storing and report, for the score folder `folder`.
ScoreServices folderScoreServices(const std::string& folder);

}  // namespace talmiro
