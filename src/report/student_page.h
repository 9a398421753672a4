// One student's page, linked from the class table: every attempt with its score over time as a
// small chart, and the words the latest attempt missed with the answer given, the right answer
// and the word's hint. Self-contained like the class page, and printable on one A4 page.
#pragma once

#include <string>
#include <vector>

#include "report/class_page.h"
#include "report/class_results.h"

namespace talmiro {

// The pages' names, one per student of each list, in the order of the lists and their students:
// "students/OPA-ANNA.html", only letters and digits from the names, and a number added where
// two would meet.
std::vector<std::vector<std::string>> studentPageNames(const FolderResults& results);

std::string studentPage(const ClassResults& list, const StudentHistory& student,
                        const PageContext& context);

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
