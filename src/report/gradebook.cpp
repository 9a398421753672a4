/*
 * Turns the results of a folder into one CSV text. The plain kind writes a row per student of each
 * list; the Moodle and Canvas kinds write a row per student with a column per list, for which
 * everyStudent merges the lists' students and find looks each of them up again in each list. The
 * best flag picks the attempt, and gradePercent writes its score. Section and login stay in PC
 * text while they serve as keys and become UTF-8 when they are written.
 */
#include "report/gradebook.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "report/csv_table.h"
#include "report/pc_text.h"

namespace talmiro {

namespace {

using Who = std::pair<std::string, std::string>;  // section, login name (PC text)

const Attempt& chosen(const StudentHistory& student, bool best) {
    return best ? student.best() : student.latest();
}

// Every student of every list once, in the order the lists give them (section, then name).
std::vector<Who> everyStudent(const FolderResults& results) {
    std::vector<Who> order;
    std::map<Who, bool> seen;
    for (const ClassResults& list : results.lists) {
        for (const StudentHistory& student : list.students) {
            Who who{student.section, student.loginName};
            // Looking up a new key stores it with false, so a student's first appearance passes
            // and a later one does not. The map keeps its own copy of the key, so who can be moved
            // afterwards.
            if (!seen[who]) {
                seen[who] = true;
                order.push_back(std::move(who));
            }
        }
    }
    // Without the sort, a student found only in the second list would come after the whole first
    // list. Pairs compare by section, then login, in the bytes of the PC text.
    std::stable_sort(order.begin(), order.end());
    return order;
}

// The pointer leads into list and lasts no longer than it does; null means the student has no
// results for this list.
const StudentHistory* find(const ClassResults& list, const Who& who) {
    for (const StudentHistory& student : list.students) {
        if (student.section == who.first && student.loginName == who.second) {
            return &student;
        }
    }
    return nullptr;
}

std::string itemName(const ClassResults& list) {
    return list.list.title.empty() ? std::string("Word list") : list.list.title;
}

}  // namespace

std::optional<GradebookKind> gradebookKind(std::string_view name) {
    if (name == "moodle") {
        return GradebookKind::Moodle;
    }
    if (name == "canvas") {
        return GradebookKind::Canvas;
    }
    if (name == "csv") {
        return GradebookKind::Plain;
    }
    return std::nullopt;
}

std::string gradebookFileName(GradebookKind kind, std::string_view isoDate) {
    const char* name = kind == GradebookKind::Moodle   ? "moodle"
                       : kind == GradebookKind::Canvas ? "canvas"
                                                       : "grades";
    return "gradebook-" + std::string(name) + "-" + std::string(isoDate) + ".csv";
}

std::string gradePercent(long long score, int maximum) {
    if (maximum <= 0) {
        return {};
    }
    const bool negative = score < 0;
    const long long magnitude = negative ? -score : score;
    // Rounds to the nearest tenth of a percent in whole numbers, a half going up: 2 of 3 gives
    // (4000 + 3) / 6 = 667, written as 66.7.
    const long long tenths = (magnitude * 2000 + maximum) / (2LL * maximum);
    // The sign is written apart because the division would lose it for values between -1 and 0. It
    // is dropped when nothing is left after rounding: -1 of 3000 gives 0.0, not -0.0.
    return (negative && tenths != 0 ? "-" : "") + std::to_string(tenths / 10) + "." +
           std::to_string(tenths % 10);
}

std::string gradebookCsv(const FolderResults& results, GradebookKind kind, bool best) {
    return gradebookCsv(results, kind, best, nullptr);
}

std::string gradebookCsv(const FolderResults& results, GradebookKind kind, bool best,
                         const ExternalIdLookup& externalId) {
    // The shorter overload passes nullptr, which makes an empty function; calling that would
    // throw, so it is tested first and the ID stays empty.
    const auto idOf = [&](const std::string& section, const std::string& login) {
        return externalId ? externalId(section, login) : std::string();
    };
    CsvTable csv;
    if (kind == GradebookKind::Plain) {
        for (const char* heading : {"Student", "Section", "External ID", "List", "Attempt", "Date",
                                    "Score", "Maximum", "Percent", "Unfinished"}) {
            csv.text(heading);
        }
        csv.endRow();
        for (const ClassResults& list : results.lists) {
            for (const StudentHistory& student : list.students) {
                const Attempt& attempt = chosen(student, best);
                csv.text(pcTextToUtf8(student.loginName))
                    .text(pcTextToUtf8(student.section))
                    .text(idOf(student.section, student.loginName))
                    .text(itemName(list))
                    .text(best ? "best" : "latest")
                    .text(isoDate(attempt.record.savedAt))
                    .number(attempt.record.score)
                    .number(list.maximumScore)
                    .figure(gradePercent(attempt.record.score, list.maximumScore))
                    .text(attempt.progressText(list.wordCount));
                csv.endRow();
            }
        }
        return csv.content();
    }
    if (kind == GradebookKind::Moodle) {
        csv.text("Username").text("ID number").text("Section");
    } else {
        csv.text("Student").text("ID").text("SIS User ID").text("SIS Login ID").text("Section");
    }
    for (const ClassResults& list : results.lists) {
        csv.text(itemName(list));
    }
    csv.endRow();
    for (const Who& who : everyStudent(results)) {
        const std::string login = pcTextToUtf8(who.second);
        const std::string section = pcTextToUtf8(who.first);
        const std::string id = idOf(who.first, who.second);
        if (kind == GradebookKind::Moodle) {
            csv.text(login).text(id).text(section);
        } else {
            csv.text(login).text("").text(id).text(login).text(section);
        }
        for (const ClassResults& list : results.lists) {
            const StudentHistory* student = find(list, who);
            if (student) {
                csv.figure(gradePercent(chosen(*student, best).record.score, list.maximumScore));
            } else {
                // A list the student has no results for gets an empty cell rather than 0.0. The
                // cell must still be written, or the scores of later lists would slide one column
                // to the left.
                csv.figure("");
            }
        }
        csv.endRow();
    }
    return csv.content();
}

}  // namespace talmiro
