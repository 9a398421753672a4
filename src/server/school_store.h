// The school's lasting state in its database: teachers and their sessions, the sign-in brake,
// classes with their codes, kept word lists, rosters, and every result that arrived. Nothing
// another server on the same database would need is kept in memory here: every call is one
// transaction. The caller gives every time (seconds, or milliseconds for the brake), so that
// tests can move it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/roster_services.h"
#include "server/score_services.h"
#include "server/storage/database.h"
#include "server/storage/migrations.h"

namespace talmiro {

struct Teacher {
    std::int64_t id = 0;
    std::string name;
    bool administrator = false;
};

struct AddedTeacher {
    Teacher teacher;
    std::string code;     // shown once; only its salted hash is kept
    std::string problem;  // empty when added
};

struct SchoolClass {
    std::int64_t id = 0;
    std::int64_t teacherId = 0;  // 0: nobody's yet
    std::string name;
    std::string section;
    std::string scoreFolder;  // absolute
    std::string listDigest;   // empty: the built-in words
    std::string classCode;
    bool closed = false;
    bool capitals = true;  // new classes take the capitals the lesson is printed in
    bool speech = false;
    int retentionDays = 0;  // 0: results are kept until erased
};

// One upload to keep, as it arrived and was checked.
struct ResultToKeep {
    std::int64_t classId = 0;
    std::string fileName;
    std::string scoreFile;   // the bytes as sent
    std::string saveRecord;  // the record's text
    std::string loginName;   // from the file's line 1, for the roster entry
    std::string section;
    std::int64_t arrived_s = 0;
    std::string sender;
    // Not kept: the class's score folder, where a file that arrived before is looked for.
    std::string scoreFolder;
};

struct KeptResult {
    std::int64_t id = 0;
    bool alreadyKept = false;  // the same file had arrived before: stored once
    bool exported = false;     // and is in its folder already
    // Where the student's lesson started, when it is noted (the result's note of another
    // sender is kept or taken away in the same transaction).
    std::string startedFrom;
};

struct StoredResult {
    std::int64_t id = 0;
    std::int64_t classId = 0;
    std::int64_t rosterEntryId = 0;  // 0: none
    std::string fileName;
    std::string scoreFile;
    std::string saveRecord;
    std::int64_t arrived_s = 0;
    std::string sender;
    bool exported = false;
};

struct ErasedResult {
    std::string scoreFolder;
    std::string fileName;
    std::string scoreFile;  // the bytes, to find the exported copy among the backups
};

// The schema's numbered migrations, oldest first.
const std::vector<storage::Migration>& schoolMigrations();

class SchoolStore {
public:
    // Brings the database to the program's schema (a copy through `copyBefore` first when it
    // holds data); `problem` is one line when it cannot be used.
    static std::unique_ptr<SchoolStore> open(std::unique_ptr<storage::Database> database,
                                             const std::function<std::string(int from)>& copyBefore,
                                             std::string& problem);

    storage::Database& database() { return *database_; }

    // Teachers. A name is unique; the code is made here and handed back once.
    AddedTeacher addTeacher(const std::string& name, bool administrator, std::int64_t now_s);
    bool removeTeacher(const std::string& name);
    std::vector<Teacher> teachers();
    std::optional<Teacher> teacherNamed(const std::string& name);
    // Replaces a teacher's code (the single-class start, whose code file holds it).
    void setTeacherCode(std::int64_t teacherId, const std::string& code);
    // The teacher whose code this is, if any; every teacher's hash is compared.
    std::optional<Teacher> teacherWithCode(const std::string& code);

    // Sessions: a token for a browser, valid for kTeacherSessionLifetimeHours; past
    // kMaxTeacherSessions of a teacher, the oldest ends. Only the token's hash is kept.
    std::string openSession(std::int64_t teacherId, std::int64_t now_s);
    std::optional<Teacher> sessionTeacher(const std::string& token, std::int64_t now_s);
    void closeSession(const std::string& token);

    // The brakes on wrong codes, counted per address (or other key) for every server of the
    // database: past `freeTries`, each wrong try doubles the wait, from a second to a minute.
    std::int64_t brakeWait_ms(const std::string& address, std::int64_t now_ms);
    void wrongTry(const std::string& address, std::int64_t now_ms, int freeTries = 0);
    void rightTry(const std::string& address);

    // Classes. `wanted.classCode` empty: a new one is made. Score folders are unique.
    SchoolClass createClass(SchoolClass wanted, std::int64_t now_s);
    std::optional<SchoolClass> classWithCode(const std::string& code);
    std::optional<SchoolClass> classById(std::int64_t id);
    std::optional<SchoolClass> classForFolder(const std::string& scoreFolder);
    std::vector<SchoolClass> classesOf(std::int64_t teacherId);
    // Every class of the school, by id.
    std::vector<SchoolClass> allClasses();
    // The old code stops working at once; the new one is handed back.
    std::string renewClassCode(std::int64_t classId);
    void setClassCode(std::int64_t classId, const std::string& code);
    void updateClass(const SchoolClass& changed);

    // Word lists, by digest.
    void keepList(const std::string& digest, const std::string& title, const std::string& bytes);
    std::optional<std::string> listBytes(const std::string& digest);
    // The kept list with its title; nullopt when the database has no list of that digest.
    std::optional<ServedWordList> wordList(const std::string& digest);
    // Every kept list's digest and title (no bytes), by title: what a new class may be taught.
    std::vector<ServedWordList> wordListTitles();
    // The class's list (its row's digest) made `list`, kept first: one transaction, so that
    // every server of the database teaches it from the next page on.
    void setClassList(std::int64_t classId, const ServedWordList& list);

    // The roster (PINs kept as salted hashes, never handed back).
    std::vector<RosterEntry> roster(std::int64_t classId);
    std::string replaceRoster(std::int64_t classId, const std::vector<RosterEntry>& entries);
    bool pinMatches(std::int64_t classId, const std::string& loginName, const std::string& section,
                    const std::string& pin);

    // Results: all of them in one transaction; a file that is already kept for its class is
    // kept once. Each with a login is compared with its lesson's start (the sender note). Throws
    // DatabaseError when the transaction fails (nothing is kept then). `exported`: results noted as
    // in their folder in the same transaction.
    std::vector<KeptResult> keepResults(const std::vector<ResultToKeep>& results,
                                        const std::vector<std::int64_t>& exported = {});
    void markExported(const std::vector<std::int64_t>& resultIds);
    // In the order they arrived.
    std::vector<StoredResult> results(std::int64_t classId);
    std::vector<StoredResult> unexported(std::int64_t classId);
    // The roster entries of the class with no result.
    std::vector<RosterEntry> rosterWithoutResults(std::int64_t classId);
    // Results of classes with a retention older than their days, erased; what was erased.
    std::vector<ErasedResult> eraseExpired(std::int64_t now_s);
    // Every result of one student of a class (by login name and section, any case).
    // `onlyCount`: nothing is erased; what would be is handed back.
    std::vector<ErasedResult> eraseStudent(std::int64_t classId, const std::string& loginName,
                                           const std::string& section, bool onlyCount = false);

    // Recent uploads counted under a key (an address, a student) for every server of the
    // database, each key in windows of its own: a window of `window_ms` opens at the first
    // upload counted after the last one ended. Counts that need not outlast a crash: not
    // synced to the disk on their own.
    struct UploadCount {
        std::string counted;
        std::int64_t window_ms = 0;
        std::int64_t uploads = 0;
    };
    struct CountedUploads {
        std::int64_t uploads = 0;
        std::int64_t windowEnds_ms = 0;
    };
    // Adds them (a statement for each group of keys, and a short transaction for each); the
    // counts they make, every server's, by key.
    std::map<std::string, CountedUploads> countUploads(const std::vector<UploadCount>& added,
                                                       std::int64_t now_ms);
    // The uploads counted under `counted` in its window that has not ended by `now_ms`.
    std::int64_t uploadsCounted(const std::string& counted, std::int64_t now_ms);

    // Where a teacher's code is kept in a file ("HOST:PATH"), as the server that made it
    // noted; empty when none has.
    std::string teacherCodePlace(std::int64_t teacherId);
    void setTeacherCodePlace(std::int64_t teacherId, const std::string& place);

    // Where a student's lesson started (login name and section, any case), for every server of
    // the database; starts older than `forgetBefore_s` are forgotten on the way.
    void noteLessonStart(std::int64_t classId, const std::string& loginName,
                         const std::string& section, const std::string& address, std::int64_t now_s,
                         std::int64_t forgetBefore_s);
    // Empty when no start is noted.
    std::string lessonStartAddress(std::int64_t classId, const std::string& loginName,
                                   const std::string& section);
    // A result's note that it came from another machine than its lesson's start; an empty
    // note takes it away (written only when there is one to take).
    void setSenderNote(std::int64_t classId, const std::string& fileName, const std::string& note);
    // By file name.
    std::vector<std::string> senderNotes(std::int64_t classId);

private:
    explicit SchoolStore(std::unique_ptr<storage::Database> database)
        : database_(std::move(database)) {}
    std::unique_ptr<storage::Database> database_;
};

// The roster pages' hooks on the store (which must outlive them).
RosterServices rosterServicesFor(SchoolStore& store);

// The hex SHA-256 of `salt` and `secret`: what a code or a PIN is kept as.
std::string saltedHash(const std::string& salt, const std::string& secret);

}  // namespace talmiro
