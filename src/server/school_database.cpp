/*
 * Turns the text that names a school's database into an open one, and moves a whole school from
 * one database to another. The text is either a PostgreSQL URL or a data folder, and isUrl()
 * decides which engine's path is taken. openDatabaseAt() is the common entry and leaves the schema
 * alone; openSchool() then migrates through SchoolStore::open(), while copySchoolDatabase()
 * refuses a source at another version and migrates only the target. Problems come back as text: in
 * `problem` beside a null pointer, or as the returned string, where empty means done.
 */
#include "server/school_database.h"

#include <ctime>

#include "server/data_folder.h"
#include "server/school_services.h"
#include "server/storage/database_copy.h"
#include "server/storage/migrations.h"
#include "server/storage/postgres_database.h"
#include "server/storage/sqlite_database.h"

namespace talmiro {

bool SchoolDatabasePlace::isUrl() const {
    return storage::looksLikePostgresUrl(text);
}

std::string databaseFileIn(const std::string& dataFolder) {
    return dataFolder + "/" + kDatabaseFileName;
}

std::unique_ptr<storage::Database> openDatabaseAt(const SchoolDatabasePlace& place,
                                                  std::string& problem) {
    if (place.isUrl()) {
        auto opened = storage::openPostgresDatabase(place.text);
        problem = opened.problem;
        return std::move(opened.database);
    }
    problem = prepareDataFolder(place.text);
    if (!problem.empty()) {
        return nullptr;
    }
    auto opened = storage::openSqliteDatabase(databaseFileIn(place.text));
    problem = opened.problem;
    return std::move(opened.database);
}

namespace {

// Before a migration changes a database file, a copy of it as it was. PostgreSQL keeps its
// data elsewhere: its copies are the technicians' own (pg_dump), made before an upgrade.
std::function<std::string(int)> copyBeforeMigrating(storage::Database& database,
                                                    const SchoolDatabasePlace& place) {
    if (place.isUrl()) {
        return [](int) { return std::string(); };
    }
    // The file's path is held by copy but the database by reference, so the function may be called
    // only while that database lives. At version 2 the copy is named `.before-v3-` and the time in
    // seconds, so that a later attempt gets a name of its own.
    return [&database, file = databaseFileIn(place.text)](int from) {
        const std::string copy = file + ".before-v" + std::to_string(from + 1) + "-" +
                                 std::to_string(std::time(nullptr));
        const std::string failed = database.backupTo(copy);
        return failed.empty() ? "" : "talmiro: no copy before the migration: " + failed;
    };
}

}  // namespace

std::unique_ptr<SchoolStore> openSchool(const SchoolDatabasePlace& place, std::string& problem) {
    auto database = openDatabaseAt(place, problem);
    if (!database) {
        return nullptr;
    }
    // The reference taken here stays good after the move below: moving a unique_ptr hands over the
    // pointer, and the database itself stays where it is.
    const auto copyBefore = copyBeforeMigrating(*database, place);
    return SchoolStore::open(std::move(database), copyBefore, problem);
}

std::string copySchoolDatabase(const SchoolDatabasePlace& from, const SchoolDatabasePlace& to,
                               std::ostream& report) {
    // Asked before openDatabaseAt(), which would make the folder ready: a mistyped source is
    // refused untouched.
    if (!from.isUrl() && !storage::looksLikeSqliteFile(databaseFileIn(from.text))) {
        return "talmiro: there is no school database in " + from.text + " to copy";
    }
    std::string problem;
    auto source = openDatabaseAt(from, problem);
    if (!source) {
        return problem;
    }
    auto target = openDatabaseAt(to, problem);
    if (!target) {
        return problem;
    }
    // The last migration counts as the program's version, so the list must stay in ascending
    // order.
    const int known = schoolMigrations().back().version;
    try {
        int sourceVersion = 0;
        source->read([&](storage::Connection& c) { sourceVersion = storage::schemaVersion(c); });
        // With the program at 3, a source at 2 is told to start its server first, and one at 4 to
        // use a newer talmiro. The source is never migrated here.
        if (sourceVersion != known) {
            return "talmiro: " + source->location() + " has schema version " +
                   std::to_string(sourceVersion) + ", not this program's " + std::to_string(known) +
                   (sourceVersion < known ? ": start its server once with this talmiro first"
                                          : ": copy it with a newer talmiro");
        }
        int targetVersion = 0;
        target->read([&](storage::Connection& c) { targetVersion = storage::schemaVersion(c); });
        // Refused before anything is made in it: a database of another program's version.
        if (targetVersion != 0 && targetVersion != known) {
            return "talmiro: " + target->location() + " has schema version " +
                   std::to_string(targetVersion) + ", not this program's " + std::to_string(known) +
                   ": nothing copied";
        }
        const storage::MigrationOutcome migrated =
            storage::migrate(*target, schoolMigrations(), [](int) { return std::string(); });
        if (!migrated.ok()) {
            return migrated.problem;
        }
    } catch (const storage::DatabaseError& error) {
        return std::string("talmiro: nothing copied: ") + error.what();
    }
    report << "Copying " << source->location() << " into " << target->location() << ":\n";
    problem = storage::copyDatabase(*source, *target, report);
    if (!problem.empty()) {
        return problem;
    }
    report << "Copied and checked: every table holds the same rows in both.\n";
    return "";
}

}  // namespace talmiro
