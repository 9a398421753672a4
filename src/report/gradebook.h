// Gradebook files: each student's latest (or best) score of each word list as a percentage of
// the list's best possible score, laid out for a school platform's grade import.
//   moodle  Moodle's CSV grade import: the identifier columns (Username, then an empty ID number
//           for a roster to fill, then Section), then one column per grade item (word list)
//   canvas  Canvas's gradebook CSV: Student, ID, SIS User ID, SIS Login ID, Section, then one
//           column per assignment (word list); the login name is the SIS Login ID
//   csv     one row per student and list: every figure behind the percentage
// Students are matched by login name and section; the ID columns are left empty unless a roster
// gives them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "report/class_results.h"

namespace talmiro {

enum class GradebookKind { Moodle, Canvas, Plain };

std::optional<GradebookKind> gradebookKind(std::string_view name);

// "gradebook-moodle-2026-12-25.csv"
std::string gradebookFileName(GradebookKind kind, std::string_view isoDate);

// `best`: each student's best finished attempt instead of the latest.
std::string gradebookCsv(const FolderResults& results, GradebookKind kind, bool best);

// The school's own ID of a student (section and login name in PC text, as the results hold
// them); empty when there is none.
using ExternalIdLookup =
    std::function<std::string(const std::string& section, const std::string& loginName)>;
// The same with the ID columns (Moodle's ID number, Canvas's SIS User ID, the plain file's
// External ID) filled from `externalId`.
std::string gradebookCsv(const FolderResults& results, GradebookKind kind, bool best,
                         const ExternalIdLookup& externalId);

// score / maximum as a percentage with one decimal ("87.5"); "" when the maximum is unknown.
std::string gradePercent(long long score, int maximum);

}  // namespace talmiro
