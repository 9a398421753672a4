// The class's results as two spreadsheet files.
#pragma once

#include <string>

#include "report/class_results.h"

namespace talmiro {

// class-students.csv: one row per student and attempt, students by section and name, each
// student's attempts oldest first.
std::string studentsCsv(const ClassResults& results);

// class-words.csv: one row per word of the table, most missed first.
std::string wordsCsv(const ClassResults& results);

}  // namespace talmiro
