// Each student's own page, linked from the class table: every attempt with its score over time
// as a small chart, and the words the latest attempt missed with the answer given, the right
// answer and the word's hint. All students are in one file, class-students.html, which shows
// the one its address names (#OPA-ANNA) and prints that one on one A4 page: one file, not one
// per student, so a report over thousands of saves writes a handful of files.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/class_page.h"
#include "report/class_results.h"

namespace talmiro {

inline constexpr const char* kStudentPagesName = "class-students.html";

// The anchors, one per student of each list, in the order of the lists and their students:
// "OPA-ANNA", only letters and digits from the names, and a number added where two would meet.
std::vector<std::vector<std::string>> studentPageNames(const FolderResults& results);

// One student's part of the page.
std::string studentSection(const ClassResults& list, const StudentHistory& student,
                           std::string_view anchor, const PageContext& context);
std::string studentsPage(const FolderResults& results,
                         const std::vector<std::vector<std::string>>& anchors,
                         const PageContext& context);
// The same page handed to `write` a piece at a time as it is made, so that the page of a large
// folder is never held whole; false from `write` stops it, and is returned.
bool writeStudentsPage(const FolderResults& results,
                       const std::vector<std::vector<std::string>>& anchors,
                       const PageContext& context,
                       const std::function<bool(std::string_view)>& write);

// One missed question of an attempt, in words.
struct MissedAnswer {
    int index = 0;
    std::string word;
    std::string question;  // "prefix/suffix" or "part of speech"
    std::string given;     // "SUFFIX, NEITHER"; "not recorded" for a save without replies
    std::string right;
    std::string hint;  // its line ends as blanks
};
std::vector<MissedAnswer> missedAnswers(const ClassResults& list, const Attempt& attempt);

}  // namespace talmiro
