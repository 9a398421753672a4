// The class's results as spreadsheet files.
#pragma once

#include <string>

#include "report/class_results.h"

namespace talmiro {

// The files' names, as the report writes them and the class server sends them.
inline constexpr const char* kStudentsCsvName = "class-students.csv";
inline constexpr const char* kWordsCsvName = "class-words.csv";
inline constexpr const char* kAveragesCsvName = "class-averages.csv";

// class-students.csv: one row per student and attempt, students by section and name, each
// student's attempts oldest first.
std::string studentsCsv(const ClassResults& results);
std::string studentsCsv(const FolderResults& results);

// class-words.csv: one row per word of the list, those that need teaching first first.
std::string wordsCsv(const ClassResults& results);
std::string wordsCsv(const FolderResults& results);

// class-averages.csv: the mean and median of the latest scores, of the class (Section empty)
// and of each section, list by list.
std::string averagesCsv(const FolderResults& results);

}  // namespace talmiro
