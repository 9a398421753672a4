// One student's data in a score folder, for a student's right to see it and to have it erased:
// every score file and backup holding their results and the record kept beside each. The
// copies of word lists are the class's, not the student's, and stay.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmiro {

struct StudentName {
    std::string login;    // UTF-8, as typed
    std::string section;  // in capitals
};

// "LOGIN SECTION": the login, a blank, the section (the last word); nothing for any other text.
std::optional<StudentName> parseStudentName(std::string_view text);

// The student's score files and backups, then the records beside them, each once, sorted.
std::vector<std::filesystem::path> studentFiles(const std::filesystem::path& folder,
                                                const StudentName& student);

// All of it as one UTF-8 text file: each file's name and its content (a score file decoded from
// the program's character set).
std::string studentExport(const std::filesystem::path& folder, const StudentName& student,
                          const std::vector<std::filesystem::path>& files);

// "export-OPC-ANNA.txt", letters and digits of the names only.
std::string studentExportName(const StudentName& student);

}  // namespace talmiro
