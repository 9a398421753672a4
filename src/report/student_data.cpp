#include "report/student_data.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "records/hidden_folder.h"
#include "records/save_record.h"
#include "records/score_file_reader.h"
#include "report/pc_text.h"
#include "report/score_folder.h"

namespace talmiro {

namespace {

namespace fs = std::filesystem;

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string plain(std::string_view text) {
    std::string part;
    for (char c : text) {
        const bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        part += keep ? c : '_';
    }
    return part;
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

}  // namespace

std::optional<StudentName> parseStudentName(std::string_view text) {
    const std::size_t blank = text.rfind(' ');
    if (blank == std::string_view::npos || blank == 0 || blank + 1 == text.size()) {
        return std::nullopt;
    }
    return StudentName{std::string(text.substr(0, blank)),
                       upper(std::string(text.substr(blank + 1)))};
}

std::vector<fs::path> studentFiles(const fs::path& folder, const StudentName& student) {
    std::set<fs::path> found;
    const ScoreFolder files = readScoreFolder(folder);
    for (const FolderFile& file : files.files) {
        if (!file.unreadable.empty()) {
            continue;
        }
        const ScoreFileReading reading = parseScoreFile(file.bytes);
        if (!reading || !reading.record().hasStudent ||
            pcTextToUtf8(reading.record().loginName) != student.login ||
            upper(pcTextToUtf8(reading.record().section)) != student.section) {
            continue;
        }
        found.insert(folder / file.name);
        const fs::path record =
            folder / kProgramFolderName / saveRecordPath(sha256Digest(file.bytes));
        std::error_code error;
        if (fs::is_regular_file(record, error)) {
            found.insert(record);
        }
    }
    return {found.begin(), found.end()};
}

std::string studentExport(const fs::path& folder, const StudentName& student,
                          const std::vector<fs::path>& files) {
    std::string text = "talmiro student data 1\nstudent: " + student.login +
                       "\nsection: " + student.section +
                       "\nfiles: " + std::to_string(files.size()) + "\n";
    for (const fs::path& path : files) {
        const std::string name = fileNameForDisplay(fs::relative(path, folder).string());
        const std::string bytes = contentOf(path);
        const bool record = path.extension() == ".rec";
        text += "\n=== " + name + (record ? " (the save's record)" : " (a score file)") + "\n";
        if (record) {
            text += bytes;
        } else {
            // Line by line, the line ends as they are in the export.
            std::string line;
            for (char c : bytes) {
                if (c == '\n') {
                    text += pcTextToUtf8(line) + "\n";
                    line.clear();
                } else if (c != '\r') {
                    line += c;
                }
            }
            if (!line.empty()) {
                text += pcTextToUtf8(line) + "\n";
            }
        }
    }
    return text;
}

std::string studentExportName(const StudentName& student) {
    return "export-" + plain(student.section) + "-" + plain(student.login) + ".txt";
}

}  // namespace talmiro
