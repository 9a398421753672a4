// The class server's uploads and report on the school's database: each upload kept in the
// database before its file is exported to the class's folder, and the report built from what
// the database holds rather than from a listing of the folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report/class_results.h"
#include "report/score_folder.h"
#include "server/school_store.h"
#include "server/score_services.h"

namespace talmiro {

// `services` (the folder's) with the database's steps added for `schoolClass`: keeping each
// group of uploads, noting their export, and the report. The store must outlive them.
ScoreServices withSchoolDatabase(ScoreServices services, SchoolStore& store,
                                 const SchoolClass& schoolClass);

// The class's results as the files of its folder would be: the last of each name its current
// file, the earlier ones its backups NAME.KVL.~N~, numbered from the oldest.
std::vector<FolderFile> resultsAsFolderFiles(const std::vector<StoredResult>& results);

// What the class's report is made of, from the database: its results grouped by the list each
// was taught (the database's copy of each list, else the folder's), the roster's students who
// have no result yet and their external IDs.
std::shared_ptr<const ReportParts> schoolReportParts(SchoolStore& store,
                                                     const SchoolClass& schoolClass,
                                                     const ReportFilter& filter);

// The class report from the database, with the roster's students who have no result yet.
ClassReport schoolClassReport(SchoolStore& store, const SchoolClass& schoolClass,
                              const std::string& madeAt);

// Results kept but not yet in the folder (a stop between the two), exported now in the order
// they arrived; empty when all are, otherwise the problem in words. Only those that arrived
// before `arrivedBefore_s`, when given.
std::string exportWaitingResults(SchoolStore& store, const SchoolClass& schoolClass,
                                 std::int64_t arrivedBefore_s = INT64_MAX);

// Results past their class's retention erased, with their exported files (the current file or
// the backup that holds those bytes). How many were erased.
std::size_t eraseExpiredResults(SchoolStore& store, std::int64_t now_s);

// A teacher's new class, its score folder made under the school's `root` as `folderName`: one
// path component of letters, digits, '-' and '_' (at most 64), which no class has yet and no
// file or folder of the root holds, so that a form can never point it elsewhere or at another
// class's results. `problem`, a sentence for the teacher's page, when it is not made (nothing
// is then left behind).
struct CreatedClass {
    SchoolClass schoolClass;
    std::string problem;
};
CreatedClass createClassUnder(SchoolStore& store, const std::string& root, SchoolClass wanted,
                              const std::string& folderName, std::int64_t now_s);

// Why `folderName` cannot be a class's folder under the root; empty when it can.
std::string classFolderNameProblem(const std::string& folderName);

}  // namespace talmiro
