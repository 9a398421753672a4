/*
 * Keeps in one SQL database what a school's servers share: teachers and sessions, classes, lists,
 * rosters, results and upload counts. A store is made by open(), which migrates the schema first,
 * so the other methods can count on the tables being there. Students are matched by studentKey()
 * across roster, results, PINs and lesson starts; teacher codes, session tokens and PINs are
 * stored as hashes. keepResults() is the centre of an upload: one transaction marks earlier
 * exports, inserts the group, finds repeats and notes the senders. Database errors leave as
 * storage::DatabaseError except where a method turns them into words.
 */
#include "server/school_store.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "records/save_record.h"
#include "server/access_codes.h"
#include "server/class_code_file.h"
#include "server/lesson_starts.h"

namespace talmiro {

namespace {

using storage::Connection;
using storage::Row;
using storage::Value;

constexpr int kTeacherCodeLength = 10;
constexpr int kSaltLength = 16;
// Addresses the brakes remember before those that wait no more are forgotten.
constexpr std::int64_t kRememberedAddresses = 10000;
constexpr std::int64_t kLongestBrake_ms = 60 * 1000;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
// Upload counts written in one statement (three parameters each, far below either engine's
// limit on parameters).
constexpr std::size_t kCountsPerStatement = 200;

std::int64_t flag(bool on) {
    return on ? 1 : 0;
}

// Works byte by byte; the cast to unsigned char is needed because toupper() is undefined for
// negative values, which a plain char above 127 can have.
std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The form in which students are compared: case does not count, and the line break keeps AB with
// section C apart from A with section BC. lesson_starts.student stores this text, so a change of
// the form would leave the rows already there unmatched.
std::string studentKey(const std::string& loginName, const std::string& section) {
    return upper(loginName) + "\n" + upper(section);
}

Teacher teacherFrom(const Row& row) {
    return Teacher{row.integer(0), row.text(1), row.integer(2) != 0};
}

// classFrom() reads by position, so a column added, moved or removed here needs the same change
// there.
constexpr const char* kClassColumns =
    "id, teacher_id, name, section, score_folder, list_digest, class_code, closed, capitals, "
    "speech, retention_days";

// NULL becomes 0 for the teacher and empty text for the list; createClass() and updateClass() turn
// those back into NULL. A class's teacher is NULL also after that teacher's row is deleted, by the
// schema's ON DELETE SET NULL.
SchoolClass classFrom(const Row& row) {
    SchoolClass c;
    c.id = row.integer(0);
    c.teacherId = row.isNull(1) ? 0 : row.integer(1);
    c.name = row.text(2);
    c.section = row.text(3);
    c.scoreFolder = row.text(4);
    c.listDigest = row.isNull(5) ? "" : row.text(5);
    c.classCode = row.text(6);
    c.closed = row.integer(7) != 0;
    c.capitals = row.integer(8) != 0;
    c.speech = row.integer(9) != 0;
    c.retentionDays = static_cast<int>(row.integer(10));
    return c;
}

// `where` is pasted into the statement, so it must be text written in this file, with values
// passed in `parameters`. The conditions used here name the id or a UNIQUE column, so there is one
// row at most.
std::optional<SchoolClass> oneClass(storage::Database& database, const std::string& where,
                                    const std::vector<Value>& parameters) {
    std::optional<SchoolClass> found;
    database.read([&](Connection& c) {
        const auto rows = c.query(
            std::string("SELECT ") + kClassColumns + " FROM classes WHERE " + where, parameters);
        if (!rows.empty()) {
            found = classFrom(rows[0]);
        }
    });
    return found;
}

constexpr const char* kResultColumns =
    "id, class_id, roster_entry_id, file_name, score_file, save_record, arrived_s, sender, "
    "exported";

// Reads by position in the order of kResultColumns. A rosterEntryId of 0 stands for NULL: the
// student was not on the roster when the result arrived, or the entry has been deleted since.
StoredResult resultFrom(const Row& row) {
    StoredResult r;
    r.id = row.integer(0);
    r.classId = row.integer(1);
    r.rosterEntryId = row.isNull(2) ? 0 : row.integer(2);
    r.fileName = row.text(3);
    r.scoreFile = row.text(4);
    r.saveRecord = row.text(5);
    r.arrived_s = row.integer(6);
    r.sender = row.text(7);
    r.exported = row.integer(8) != 0;
    return r;
}

// Login and section to the roster entry's id, for one class.
std::map<std::string, std::int64_t> rosterKeys(Connection& c, std::int64_t classId) {
    std::map<std::string, std::int64_t> keys;
    for (const Row& row : c.query(
             "SELECT id, login_name, section FROM roster_entries WHERE class_id = ?1", {classId})) {
        keys[studentKey(row.text(1), row.text(2))] = row.integer(0);
    }
    return keys;
}

// Where each result's lesson started, in the results' own transaction: a result sent from
// another machine than its start is noted, one sent from the same machine takes an earlier
// note of its file away.
void noteSenders(Connection& c, const std::vector<ResultToKeep>& results,
                 std::vector<KeptResult>& kept) {
    // withLogin[k] is the place in `results` of the k-th student asked about, since results
    // without a login name are left out. With logins in results 0 and 2 only, starts[1] answers
    // for result 2.
    std::vector<std::size_t> withLogin;
    std::vector<std::vector<Value>> students;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!results[i].loginName.empty()) {
            withLogin.push_back(i);
            students.push_back(
                {results[i].classId, studentKey(results[i].loginName, results[i].section)});
        }
    }
    if (students.empty()) {
        return;
    }
    const auto starts = c.queryEach(
        "SELECT address FROM lesson_starts WHERE class_id = ?1 AND student = ?2", students);
    std::vector<std::vector<Value>> notes;
    std::vector<std::vector<Value>> cleared;
    for (std::size_t k = 0; k < withLogin.size(); ++k) {
        // Without a start on record there is nothing to compare, so no note is written and an
        // earlier one is left alone.
        if (starts.at(k).empty()) {
            continue;
        }
        const ResultToKeep& result = results[withLogin[k]];
        const std::string startedFrom = starts[k][0].text(0);
        kept[withLogin[k]].startedFrom = startedFrom;
        if (startedFrom != result.sender) {
            notes.push_back(
                {result.classId, result.fileName,
                 senderNoteText(result.fileName, result.sender, result.loginName, startedFrom)});
        } else {
            cleared.push_back({result.classId, result.fileName});
        }
    }
    if (!notes.empty()) {
        c.queryEach(
            "INSERT INTO sender_notes (class_id, file_name, note) VALUES (?1, ?2, ?3) ON "
            "CONFLICT (class_id, file_name) DO UPDATE SET note = ?3",
            notes);
    }
    if (!cleared.empty()) {
        c.queryEach("DELETE FROM sender_notes WHERE class_id = ?1 AND file_name = ?2", cleared);
    }
}

// Reads the rows and deletes them in one transaction with the same condition and parameters,
// because the caller needs the bytes afterwards to find the exported files. `where` is used twice
// and may name columns of both `results` and `classes`; it is pasted in, so values belong in
// `parameters`.
std::vector<ErasedResult> eraseWhere(storage::Database& database, const std::string& where,
                                     const std::vector<Value>& parameters) {
    std::vector<ErasedResult> erased;
    database.write([&](Connection& c) {
        for (const Row& row : c.query(
                 "SELECT classes.score_folder, results.file_name, "
                 "results.score_file FROM results JOIN classes ON classes.id = results.class_id "
                 "WHERE " +
                     where,
                 parameters)) {
            erased.push_back({row.text(0), row.text(1), row.text(2)});
        }
        c.execute(
            "DELETE FROM results WHERE id IN (SELECT results.id FROM results JOIN "
            "classes ON classes.id = results.class_id WHERE " +
                where + ")",
            parameters);
    });
    return erased;
}

}  // namespace

// The line break marks where the salt ends, so that different pairs do not run together into the
// same text. Teacher codes and PINs are both stored in this form, and changing it would make the
// hashes already stored match nothing.
std::string saltedHash(const std::string& salt, const std::string& secret) {
    return sha256Digest(salt + "\n" + secret);
}

// On failure no store is made and `database` is destroyed with the parameter; ownership passes to
// the store only after the migration has succeeded. migrate() reports in two ways, an outcome with
// a problem and a thrown DatabaseError, and both end as `problem` and null.
std::unique_ptr<SchoolStore> SchoolStore::open(
    std::unique_ptr<storage::Database> database,
    const std::function<std::string(int from)>& copyBefore, std::string& problem) {
    try {
        const storage::MigrationOutcome outcome =
            storage::migrate(*database, schoolMigrations(), copyBefore);
        if (!outcome.ok()) {
            problem = outcome.problem;
            return nullptr;
        }
    } catch (const storage::DatabaseError& error) {
        problem =
            "talmiro: the database " + database->location() + " cannot be used: " + error.what();
        return nullptr;
    }
    return std::unique_ptr<SchoolStore>(new SchoolStore(std::move(database)));
}

// The plain code exists only in the returned value: the row holds its salt and hash, so a lost
// code cannot be read back from here and has to be replaced with setTeacherCode(). An empty name
// is refused before a code is made.
AddedTeacher SchoolStore::addTeacher(const std::string& name, bool administrator,
                                     std::int64_t now_s) {
    AddedTeacher added;
    if (name.empty()) {
        added.problem = "a teacher needs a name";
        return added;
    }
    added.code = randomCode(kTeacherCodeLength);
    const std::string salt = randomCode(kSaltLength);
    try {
        database_->write([&](Connection& c) {
            const auto rows = c.query(
                "INSERT INTO teachers (name, administrator, code_salt, code_hash, created_s) "
                "VALUES (?1, ?2, ?3, ?4, ?5) RETURNING id",
                {name, flag(administrator), salt, saltedHash(salt, added.code), now_s});
            added.teacher = Teacher{rows.at(0).integer(0), name, administrator};
        });
    } catch (const storage::DatabaseError& error) {
        // No row was made, so the code would open nothing and is taken out of the answer. A
        // conflict is read as the name being taken, since `name` is UNIQUE.
        added.code.clear();
        added.problem = error.kind() == storage::DatabaseError::Kind::conflict
                            ? "there is a teacher named " + name + " already"
                            : error.what();
    }
    return added;
}

// The schema does the rest: the teacher's sessions and code place are deleted with the row, while
// their classes stay, with teacher_id NULL.
bool SchoolStore::removeTeacher(const std::string& name) {
    std::int64_t removed = 0;
    database_->write([&](Connection& c) {
        removed = c.execute("DELETE FROM teachers WHERE name = ?1", {name});
    });
    return removed > 0;
}

std::vector<Teacher> SchoolStore::teachers() {
    std::vector<Teacher> found;
    database_->read([&](Connection& c) {
        for (const Row& row :
             c.query("SELECT id, name, administrator FROM teachers ORDER BY name")) {
            found.push_back(teacherFrom(row));
        }
    });
    return found;
}

std::optional<Teacher> SchoolStore::teacherNamed(const std::string& name) {
    std::optional<Teacher> found;
    database_->read([&](Connection& c) {
        const auto rows =
            c.query("SELECT id, name, administrator FROM teachers WHERE name = ?1", {name});
        if (!rows.empty()) {
            found = teacherFrom(rows[0]);
        }
    });
    return found;
}

void SchoolStore::setTeacherCode(std::int64_t teacherId, const std::string& code) {
    const std::string salt = randomCode(kSaltLength);
    database_->write([&](Connection& c) {
        c.execute("UPDATE teachers SET code_salt = ?1, code_hash = ?2 WHERE id = ?3",
                  {salt, saltedHash(salt, code), teacherId});
    });
}

// Each teacher has a salt of their own, so the code cannot be looked up by one hash: it is hashed
// anew for each row, and the cost grows with the number of teachers.
std::optional<Teacher> SchoolStore::teacherWithCode(const std::string& code) {
    std::optional<Teacher> found;
    if (code.empty()) {
        return found;
    }
    database_->read([&](Connection& c) {
        // Every teacher's hash is compared, so that the time taken does not tell which matched.
        for (const Row& row :
             c.query("SELECT id, name, administrator, code_salt, code_hash FROM teachers")) {
            // sameSecret() must stay before !found: the other way round, && would skip the hash
            // and the comparison for the teachers after the match.
            if (sameSecret(saltedHash(row.text(3), code), row.text(4)) && !found) {
                found = teacherFrom(row);
            }
        }
    });
    return found;
}

// The plain token is only returned and its hash is what is stored, so sessionTeacher() and
// closeSession() hash what they are given. Clearing ended sessions, making room and inserting
// share one transaction, so a failure leaves the old sessions as they were.
std::string SchoolStore::openSession(std::int64_t teacherId, std::int64_t now_s) {
    const std::string token = randomCode(40);
    const std::int64_t lifetime_s = std::chrono::seconds(kTeacherSessionLifetimeHours).count();
    database_->write([&](Connection& c) {
        // A session is over at ends_s itself: it is removed here at ends_s <= now, and
        // sessionTeacher() finds it only while ends_s > now.
        c.execute("DELETE FROM teacher_sessions WHERE ends_s <= ?1", {now_s});
        const auto open = c.query(
            "SELECT token_hash FROM teacher_sessions WHERE teacher_id = ?1 ORDER BY opened_s",
            {teacherId});
        // The oldest give way to the new one.
        const std::size_t over =
            open.size() + 1 > kMaxTeacherSessions ? open.size() + 1 - kMaxTeacherSessions : 0;
        // Were the limit 5, five open sessions would make `over` 5 + 1 - 5 = 1, and the one opened
        // first would go. The test before the subtraction keeps the unsigned difference from
        // wrapping when there is room.
        for (std::size_t i = 0; i < over; ++i) {
            c.execute("DELETE FROM teacher_sessions WHERE token_hash = ?1", {open[i].text(0)});
        }
        c.execute(
            "INSERT INTO teacher_sessions (token_hash, teacher_id, opened_s, ends_s) VALUES "
            "(?1, ?2, ?3, ?4)",
            {sha256Digest(token), teacherId, now_s, now_s + lifetime_s});
    });
    return token;
}

std::optional<Teacher> SchoolStore::sessionTeacher(const std::string& token, std::int64_t now_s) {
    std::optional<Teacher> found;
    if (token.empty()) {
        return found;
    }
    database_->read([&](Connection& c) {
        // Looked up by the token's hash: the time of the search tells nothing of the token.
        const auto rows = c.query(
            "SELECT teachers.id, teachers.name, teachers.administrator FROM teacher_sessions "
            "JOIN teachers ON teachers.id = teacher_sessions.teacher_id WHERE "
            "teacher_sessions.token_hash = ?1 AND teacher_sessions.ends_s > ?2",
            {sha256Digest(token), now_s});
        if (!rows.empty()) {
            found = teacherFrom(rows[0]);
        }
    });
    return found;
}

void SchoolStore::closeSession(const std::string& token) {
    database_->write([&](Connection& c) {
        c.execute("DELETE FROM teacher_sessions WHERE token_hash = ?1", {sha256Digest(token)});
    });
}

// An address without a row, or one whose time has come, waits 0. With next_try_ms at 8000 and now
// at 5000 the answer is 3000.
std::int64_t SchoolStore::brakeWait_ms(const std::string& address, std::int64_t now_ms) {
    std::int64_t wait = 0;
    database_->read([&](Connection& c) {
        const auto rows =
            c.query("SELECT next_try_ms FROM sign_in_brake WHERE address = ?1", {address});
        if (!rows.empty() && rows[0].integer(0) > now_ms) {
            wait = rows[0].integer(0) - now_ms;
        }
    });
    return wait;
}

// Tries past the free ones double the wait. With freeTries 3, the fourth wrong try waits 1 s, the
// fifth 2 s, then 4, 8, 16 and 32 s; the tenth comes to 64 s and is cut to 60 s.
void SchoolStore::wrongTry(const std::string& address, std::int64_t now_ms, int freeTries) {
    database_->write([&](Connection& c) {
        // Many addresses at once (a sweep): those that wait no more are forgotten.
        c.execute(
            "DELETE FROM sign_in_brake WHERE next_try_ms <= ?1 AND (SELECT count(*) FROM "
            "sign_in_brake) >= ?2",
            {now_ms, kRememberedAddresses});
        const auto rows =
            c.query("SELECT wrong_tries FROM sign_in_brake WHERE address = ?1", {address});
        // The count stops at freeTries + 7, which keeps the shift below at 6 or less; without the
        // limit it would grow with each wrong try until the shift overflowed.
        const std::int64_t tries =
            std::min<std::int64_t>((rows.empty() ? 0 : rows[0].integer(0)) + 1, freeTries + 7);
        const std::int64_t wait =
            tries <= freeTries
                ? 0
                : std::min<std::int64_t>(1000ll << (tries - freeTries - 1), kLongestBrake_ms);
        // The row is written for free tries too, with next_try_ms at now, because the tries have
        // to be counted before there is a wait. rightTry() deletes it, and the free tries begin
        // again.
        c.execute(
            "INSERT INTO sign_in_brake (address, wrong_tries, next_try_ms) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (address) DO UPDATE SET wrong_tries = ?2, next_try_ms = ?3",
            {address, tries, now_ms + wait});
    });
}

void SchoolStore::rightTry(const std::string& address) {
    database_->write([&](Connection& c) {
        c.execute("DELETE FROM sign_in_brake WHERE address = ?1", {address});
    });
}

// score_folder and class_code are UNIQUE, so a clash throws DatabaseError out of here;
// createClassUnder() catches it to remove the folder it made. `wanted` is taken by value and
// returned with its code and id filled in.
SchoolClass SchoolStore::createClass(SchoolClass wanted, std::int64_t now_s) {
    if (wanted.classCode.empty()) {
        wanted.classCode = newClassCode();
    }
    database_->write([&](Connection& c) {
        const auto rows = c.query(
            "INSERT INTO classes (teacher_id, name, section, score_folder, list_digest, "
            "class_code, closed, capitals, speech, retention_days, created_s) VALUES (?1, ?2, "
            "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) RETURNING id",
            {wanted.teacherId == 0 ? Value{} : Value{wanted.teacherId}, wanted.name, wanted.section,
             wanted.scoreFolder, wanted.listDigest.empty() ? Value{} : Value{wanted.listDigest},
             wanted.classCode, flag(wanted.closed), flag(wanted.capitals), flag(wanted.speech),
             std::int64_t{wanted.retentionDays}, now_s});
        wanted.id = rows.at(0).integer(0);
    });
    return wanted;
}

std::optional<SchoolClass> SchoolStore::classWithCode(const std::string& code) {
    return code.empty() ? std::nullopt : oneClass(*database_, "class_code = ?1", {code});
}

std::optional<SchoolClass> SchoolStore::classById(std::int64_t id) {
    return oneClass(*database_, "id = ?1", {id});
}

std::optional<SchoolClass> SchoolStore::classForFolder(const std::string& scoreFolder) {
    return oneClass(*database_, "score_folder = ?1", {scoreFolder});
}

std::vector<SchoolClass> SchoolStore::classesOf(std::int64_t teacherId) {
    std::vector<SchoolClass> found;
    database_->read([&](Connection& c) {
        for (const Row& row : c.query(std::string("SELECT ") + kClassColumns +
                                          " FROM classes WHERE teacher_id = ?1 ORDER BY name, id",
                                      {teacherId})) {
            found.push_back(classFrom(row));
        }
    });
    return found;
}

std::vector<SchoolClass> SchoolStore::allClasses() {
    std::vector<SchoolClass> found;
    database_->read([&](Connection& c) {
        for (const Row& row :
             c.query(std::string("SELECT ") + kClassColumns + " FROM classes ORDER BY id", {})) {
            found.push_back(classFrom(row));
        }
    });
    return found;
}

std::string SchoolStore::renewClassCode(std::int64_t classId) {
    const std::string code = newClassCode();
    setClassCode(classId, code);
    return code;
}

void SchoolStore::setClassCode(std::int64_t classId, const std::string& code) {
    database_->write([&](Connection& c) {
        c.execute("UPDATE classes SET class_code = ?1 WHERE id = ?2", {code, classId});
    });
}

// score_folder and class_code are not written, even when they differ in `changed`: the code has
// setClassCode(), and the folder stays the one createClass() stored. The other fields are
// overwritten together, so `changed` should start from the class as it was read.
void SchoolStore::updateClass(const SchoolClass& changed) {
    database_->write([&](Connection& c) {
        c.execute(
            "UPDATE classes SET teacher_id = ?1, name = ?2, section = ?3, list_digest = ?4, "
            "closed = ?5, capitals = ?6, speech = ?7, retention_days = ?8 WHERE id = ?9",
            {changed.teacherId == 0 ? Value{} : Value{changed.teacherId}, changed.name,
             changed.section, changed.listDigest.empty() ? Value{} : Value{changed.listDigest},
             flag(changed.closed), flag(changed.capitals), flag(changed.speech),
             std::int64_t{changed.retentionDays}, changed.id});
    });
}

// A digest already there keeps its row, so a list is stored once however many classes use it. The
// title given with a repeat is dropped and the first one stays.
void SchoolStore::keepList(const std::string& digest, const std::string& title,
                           const std::string& bytes) {
    database_->write([&](Connection& c) {
        c.execute(
            "INSERT INTO word_lists (digest, title, bytes) VALUES (?1, ?2, ?3) ON CONFLICT "
            "(digest) DO NOTHING",
            {digest, title, storage::Bytes{bytes}});
    });
}

std::optional<std::string> SchoolStore::listBytes(const std::string& digest) {
    std::optional<std::string> found;
    database_->read([&](Connection& c) {
        const auto rows = c.query("SELECT bytes FROM word_lists WHERE digest = ?1", {digest});
        if (!rows.empty()) {
            found = rows[0].text(0);
        }
    });
    return found;
}

std::optional<ServedWordList> SchoolStore::wordList(const std::string& digest) {
    std::optional<ServedWordList> found;
    database_->read([&](Connection& c) {
        const auto rows =
            c.query("SELECT title, bytes FROM word_lists WHERE digest = ?1", {digest});
        if (!rows.empty()) {
            found = ServedWordList{rows[0].text(1), digest, rows[0].text(0)};
        }
    });
    return found;
}

std::vector<ServedWordList> SchoolStore::wordListTitles() {
    std::vector<ServedWordList> found;
    database_->read([&](Connection& c) {
        for (const Row& row :
             c.query("SELECT digest, title FROM word_lists ORDER BY title, digest", {})) {
            // The bytes are left empty and are not read, so listing the titles does not load the
            // lists themselves.
            found.push_back(ServedWordList{"", row.text(0), row.text(1)});
        }
    });
    return found;
}

// The list and the class's choice are written in one transaction, so that a class is not left
// pointing at a digest this call failed to store. list_digest has no foreign key, so the schema
// would not notice.
void SchoolStore::setClassList(std::int64_t classId, const ServedWordList& list) {
    database_->write([&](Connection& c) {
        c.execute(
            "INSERT INTO word_lists (digest, title, bytes) VALUES (?1, ?2, ?3) ON CONFLICT "
            "(digest) DO NOTHING",
            {list.digest, list.title, storage::Bytes{list.bytes}});
        c.execute("UPDATE classes SET list_digest = ?1 WHERE id = ?2", {list.digest, classId});
    });
}

namespace {

// A roster entry as the storage hands it back: its PIN only as whether it has one.
constexpr const char* kRosterColumns =
    "SELECT display_name, login_name, section, external_id, pin_hash FROM roster_entries ";

RosterEntry rosterEntryOf(const Row& row) {
    RosterEntry entry;
    entry.displayName = row.text(0);
    entry.loginName = row.text(1);
    entry.section = row.text(2);
    entry.externalId = row.text(3);
    entry.hasPin = !row.isNull(4);
    return entry;
}

}  // namespace

std::vector<RosterEntry> SchoolStore::roster(std::int64_t classId) {
    std::vector<RosterEntry> entries;
    database_->read([&](Connection& c) {
        for (const Row& row :
             c.query(std::string(kRosterColumns) + "WHERE class_id = ?1 ORDER BY position",
                     {classId})) {
            entries.push_back(rosterEntryOf(row));
        }
    });
    return entries;
}

// Puts `entries` in place of the class's roster in one transaction: entries no longer named are
// deleted, the others updated or inserted, and results without an owner are linked last. A
// database error in any step leaves the old roster whole. The return is empty on success,
// otherwise the problem in words.
std::string SchoolStore::replaceRoster(std::int64_t classId,
                                       const std::vector<RosterEntry>& entries) {
    std::map<std::string, const RosterEntry*> given;
    for (const RosterEntry& entry : entries) {
        // emplace() does not insert when the key is there, which shows a student named twice.
        // Names that differ only in case count as one student; the table's UNIQUE constraint
        // compares the exact text and would let them through.
        if (!given.emplace(studentKey(entry.loginName, entry.section), &entry).second) {
            return "the roster names " + entry.loginName + " (" + entry.section + ") twice";
        }
    }
    try {
        database_->write([&](Connection& c) {
            const std::map<std::string, std::int64_t> kept = rosterKeys(c, classId);
            // Entries whose login and section go are removed (their results stay, unkeyed);
            // the others are changed in place, so that their results stay theirs.
            for (const auto& [key, id] : kept) {
                if (given.count(key) == 0) {
                    c.execute("DELETE FROM roster_entries WHERE id = ?1", {id});
                }
            }
            std::int64_t position = 0;
            for (const RosterEntry& entry : entries) {
                // The PIN is written as given: an entry with an empty pin ends with NULL salt and
                // hash, also when it had a PIN before. One with a PIN gets a fresh salt each time
                // the roster is replaced.
                const std::string salt = entry.pin.empty() ? "" : randomCode(kSaltLength);
                const Value pinSalt = entry.pin.empty() ? Value{} : Value{salt};
                const Value pinHash =
                    entry.pin.empty() ? Value{} : Value{saltedHash(salt, entry.pin)};
                // Found by key, so a changed spelling such as anna to Anna updates the row and
                // keeps its id, which the results refer to.
                const auto found = kept.find(studentKey(entry.loginName, entry.section));
                if (found != kept.end()) {
                    c.execute(
                        "UPDATE roster_entries SET position = ?1, display_name = ?2, login_name "
                        "= ?3, section = ?4, external_id = ?5, pin_salt = ?6, pin_hash = ?7 "
                        "WHERE id = ?8",
                        {position, entry.displayName, entry.loginName, entry.section,
                         entry.externalId, pinSalt, pinHash, found->second});
                } else {
                    c.execute(
                        "INSERT INTO roster_entries (class_id, position, display_name, "
                        "login_name, section, external_id, pin_salt, pin_hash) VALUES (?1, ?2, "
                        "?3, ?4, ?5, ?6, ?7, ?8)",
                        {classId, position, entry.displayName, entry.loginName, entry.section,
                         entry.externalId, pinSalt, pinHash});
                }
                ++position;
            }
            // Results that arrived before the roster named their student are theirs now.
            const std::map<std::string, std::int64_t> now = rosterKeys(c, classId);
            for (const Row& row : c.query("SELECT id, login_name, section FROM results WHERE "
                                          "class_id = ?1 AND roster_entry_id IS NULL",
                                          {classId})) {
                const auto entry = now.find(studentKey(row.text(1), row.text(2)));
                if (entry != now.end()) {
                    c.execute("UPDATE results SET roster_entry_id = ?1 WHERE id = ?2",
                              {entry->second, row.integer(0)});
                }
            }
        });
    } catch (const storage::DatabaseError& error) {
        return error.what();
    }
    return "";
}

// True for the student's right PIN and also for a student whose pin_hash is NULL, whatever was
// typed; false for one who is not on the roster. The rows are compared in C++ because the key
// folds case.
bool SchoolStore::pinMatches(std::int64_t classId, const std::string& loginName,
                             const std::string& section, const std::string& pin) {
    bool matches = false;
    database_->read([&](Connection& c) {
        for (const Row& row :
             c.query("SELECT login_name, section, pin_salt, pin_hash FROM roster_entries WHERE "
                     "class_id = ?1",
                     {classId})) {
            if (studentKey(row.text(0), row.text(1)) != studentKey(loginName, section)) {
                continue;
            }
            matches = row.isNull(3) || sameSecret(saltedHash(row.text(2), pin), row.text(3));
        }
    });
    return matches;
}

// Slot i of the answer belongs to result i. One transaction marks the files exported earlier,
// inserts the rows, looks up those refused as repeats and notes the senders, so a failure keeps
// none of it and the caller has to hold on to `exported` for another try.
std::vector<KeptResult> SchoolStore::keepResults(const std::vector<ResultToKeep>& results,
                                                 const std::vector<std::int64_t>& exported) {
    std::vector<KeptResult> kept(results.size());
    // Each statement prepared once for all the group's rows (and sent together where the
    // database is a server): preparing one per row was most of a large group's time.
    database_->write([&](Connection& c) {
        std::vector<std::vector<Value>> updates;
        for (std::int64_t id : exported) {
            updates.push_back({id});
        }
        c.queryEach("UPDATE results SET exported = 1 WHERE id = ?1", updates);
        std::map<std::int64_t, std::map<std::string, std::int64_t>> rosters;
        std::vector<std::vector<Value>> inserts;
        std::vector<std::string> digests;
        inserts.reserve(results.size());
        for (const ResultToKeep& r : results) {
            auto roster = rosters.find(r.classId);
            if (roster == rosters.end()) {
                roster = rosters.emplace(r.classId, rosterKeys(c, r.classId)).first;
            }
            const auto entry = roster->second.find(studentKey(r.loginName, r.section));
            digests.push_back(sha256Digest(r.scoreFile));
            // The login name and section are stored beside the roster entry's id, which is NULL
            // for a student the roster does not name; replaceRoster() uses them to link the result
            // later.
            inserts.push_back({r.classId,
                               entry == roster->second.end() ? Value{} : Value{entry->second},
                               r.fileName, r.loginName, r.section, storage::Bytes{r.scoreFile},
                               digests.back(), r.saveRecord, r.arrived_s, r.sender});
        }
        const auto inserted = c.queryEach(
            "INSERT INTO results (class_id, roster_entry_id, file_name, login_name, section, "
            "score_file, score_sha256, save_record, arrived_s, sender) VALUES (?1, ?2, ?3, ?4, "
            "?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT (class_id, score_sha256) DO NOTHING RETURNING "
            "id",
            inserts);
        // The same file sent before (or twice in this group): the row already kept.
        std::vector<std::size_t> earlier;
        std::vector<std::vector<Value>> lookups;
        for (std::size_t i = 0; i < results.size(); ++i) {
            // ON CONFLICT DO NOTHING with RETURNING gives no row for a repeat, so an empty answer
            // means that the class has these bytes already.
            if (!inserted.at(i).empty()) {
                kept[i].id = inserted[i][0].integer(0);
            } else {
                earlier.push_back(i);
                lookups.push_back({results[i].classId, digests[i]});
            }
        }
        // Of three new results where the third repeats the first, answers 0 and 1 have ids,
        // `earlier` is {2}, and this query finds the id just given to result 0.
        const auto found = c.queryEach(
            "SELECT id, exported FROM results WHERE class_id = ?1 AND score_sha256 = ?2", lookups);
        for (std::size_t k = 0; k < earlier.size(); ++k) {
            KeptResult& result = kept[earlier[k]];
            result.id = found.at(k).at(0).integer(0);
            result.exported = found[k][0].integer(1) != 0;
            result.alreadyKept = true;
        }
        noteSenders(c, results, kept);
    });
    return kept;
}

void SchoolStore::markExported(const std::vector<std::int64_t>& resultIds) {
    if (resultIds.empty()) {
        return;
    }
    database_->write([&](Connection& c) {
        for (std::int64_t id : resultIds) {
            c.execute("UPDATE results SET exported = 1 WHERE id = ?1", {id});
        }
    });
}

// Ordered by id, which resultsAsFolderFiles() relies on: the last row of a name becomes its
// current file.
std::vector<StoredResult> SchoolStore::results(std::int64_t classId) {
    std::vector<StoredResult> found;
    database_->read([&](Connection& c) {
        for (const Row& row : c.query(std::string("SELECT ") + kResultColumns +
                                          " FROM results WHERE class_id = ?1 ORDER BY id",
                                      {classId})) {
            found.push_back(resultFrom(row));
        }
    });
    return found;
}

std::vector<StoredResult> SchoolStore::unexported(std::int64_t classId) {
    std::vector<StoredResult> found;
    database_->read([&](Connection& c) {
        for (const Row& row :
             c.query(std::string("SELECT ") + kResultColumns +
                         " FROM results WHERE class_id = ?1 AND exported = 0 ORDER BY id",
                     {classId})) {
            found.push_back(resultFrom(row));
        }
    });
    return found;
}

// Only results linked by roster_entry_id count here, which is why keepResults() and
// replaceRoster() both set the link.
std::vector<RosterEntry> SchoolStore::rosterWithoutResults(std::int64_t classId) {
    std::vector<RosterEntry> entries;
    database_->read([&](Connection& c) {
        for (const Row& row :
             c.query(std::string(kRosterColumns) +
                         "WHERE class_id = ?1 AND NOT EXISTS (SELECT 1 FROM results WHERE "
                         "results.roster_entry_id = roster_entries.id) ORDER BY position",
                     {classId})) {
            entries.push_back(rosterEntryOf(row));
        }
    });
    return entries;
}

// A retention of 0 days keeps results for good. With 30 days and now_s at 10000000 the limit is
// 10000000 - 30 * 86400 = 7408000: a result that arrived at 7407999 goes, one at 7408000 stays.
// The rows returned carry the bytes by which eraseExpiredResults() finds the files.
std::vector<ErasedResult> SchoolStore::eraseExpired(std::int64_t now_s) {
    return eraseWhere(*database_,
                      "classes.retention_days > 0 AND results.arrived_s < ?1 - "
                      "classes.retention_days * ?2",
                      {now_s, kSecondsPerDay});
}

// Gives the rows that were, or with `onlyCount` would be, erased; the exported files are left to
// the caller. The same lambda serves both, so the count picks the rows an erasure would take.
std::vector<ErasedResult> SchoolStore::eraseStudent(std::int64_t classId,
                                                    const std::string& loginName,
                                                    const std::string& section, bool onlyCount) {
    std::vector<ErasedResult> erased;
    const auto work = [&](Connection& c) {
        for (const Row& row : c.query("SELECT results.id, results.login_name, results.section, "
                                      "classes.score_folder, results.file_name, "
                                      "results.score_file FROM results JOIN classes ON "
                                      "classes.id = results.class_id WHERE results.class_id = ?1",
                                      {classId})) {
            if (studentKey(row.text(1), row.text(2)) != studentKey(loginName, section)) {
                continue;
            }
            erased.push_back({row.text(3), row.text(4), row.text(5)});
            if (!onlyCount) {
                c.execute("DELETE FROM results WHERE id = ?1", {row.integer(0)});
                c.execute("DELETE FROM sender_notes WHERE class_id = ?1 AND file_name = ?2",
                          {classId, row.text(4)});
            }
        }
        if (!onlyCount) {
            // Where the student's lesson started is theirs too.
            c.execute("DELETE FROM lesson_starts WHERE class_id = ?1 AND student = ?2",
                      {classId, studentKey(loginName, section)});
        }
    };
    if (onlyCount) {
        database_->read(work);
    } else {
        database_->write(work);
    }
    return erased;
}

// Adds each key's uploads to its window and returns the new totals with the time each window ends.
// 401 keys make groups of 200, 200 and 1, each committed by itself, so a failure part of the way
// leaves the earlier groups counted. A key should come once in `added`, because PostgreSQL refuses
// an ON CONFLICT DO UPDATE that meets the same row twice in one statement.
std::map<std::string, SchoolStore::CountedUploads> SchoolStore::countUploads(
    const std::vector<UploadCount>& added, std::int64_t now_ms) {
    std::map<std::string, CountedUploads> counted;
    // Every server's transaction takes the rows in one order, so that none waits for another
    // that waits for it.
    std::vector<UploadCount> sorted = added;
    std::sort(sorted.begin(), sorted.end(),
              [](const UploadCount& a, const UploadCount& b) { return a.counted < b.counted; });
    // One statement for each group of keys, and a transaction of its own for each: the
    // writers of results, which wait for their turn behind it on the embedded engine, never
    // wait for thousands of rows.
    for (std::size_t begin = 0; begin < sorted.size() || begin == 0; begin += kCountsPerStatement) {
        // With nothing to add the loop still runs once, through begin == 0, so that ended windows
        // are cleared; `end` is then 0 and the insert is skipped.
        const std::size_t end = std::min(sorted.size(), begin + kCountsPerStatement);
        std::string sql = "INSERT INTO upload_counts (counted, window_ends_ms, uploads) VALUES ";
        std::vector<Value> values = {now_ms};
        for (std::size_t n = begin; n < end; ++n) {
            // values.size() is the number of parameters so far. It starts at 1 with now_ms, so the
            // first key takes ?2, ?3 and ?4 and the second ?5, ?6 and ?7; a full group has 601.
            // The text must be built before the key's values are added, or the numbers would
            // shift.
            const auto at = [&](std::size_t k) { return "?" + std::to_string(values.size() + k); };
            sql += (n == begin ? "(" : ", (") + at(1) + ", " + at(2) + ", " + at(3) + ")";
            values.emplace_back(std::string(sorted[n].counted));
            // This end is used only for a new row or an ended window. At 100000 with a window of
            // 60000 ms, a key that has 12 uploads and ends at 130000 and gets 2 more has 14 and
            // still ends at 130000: the window does not slide.
            values.push_back(now_ms + sorted[n].window_ms);
            values.push_back(sorted[n].uploads);
        }
        // A window that has ended begins again with these uploads.
        sql +=
            " ON CONFLICT (counted) DO UPDATE SET uploads = CASE WHEN "
            "upload_counts.window_ends_ms <= ?1 THEN excluded.uploads ELSE upload_counts.uploads + "
            "excluded.uploads END, window_ends_ms = CASE WHEN upload_counts.window_ends_ms <= ?1 "
            "THEN excluded.window_ends_ms ELSE upload_counts.window_ends_ms END RETURNING "
            "counted, uploads, window_ends_ms";
        database_->writeTally([&](Connection& c) {
            if (begin == 0) {
                // Windows that have ended count nothing any more: each such row is removed
                // once, found by the index without reading the others.
                c.execute("DELETE FROM upload_counts WHERE window_ends_ms <= ?1", {now_ms});
            }
            if (end > begin) {
                for (const Row& row : c.query(sql, values)) {
                    counted[row.text(0)] = {row.integer(1), row.integer(2)};
                }
            }
        });
    }
    return counted;
}

// A window past its end counts as 0 even while its row is still there, so the answer does not
// depend on countUploads() having cleared it.
std::int64_t SchoolStore::uploadsCounted(const std::string& counted, std::int64_t now_ms) {
    std::int64_t uploads = 0;
    database_->read([&](Connection& c) {
        const auto rows =
            c.query("SELECT uploads FROM upload_counts WHERE counted = ?1 AND window_ends_ms > ?2",
                    {counted, now_ms});
        uploads = rows.empty() ? 0 : rows[0].integer(0);
    });
    return uploads;
}

std::string SchoolStore::teacherCodePlace(std::int64_t teacherId) {
    std::string place;
    database_->read([&](Connection& c) {
        const auto rows =
            c.query("SELECT place FROM teacher_code_places WHERE teacher_id = ?1", {teacherId});
        place = rows.empty() ? "" : rows[0].text(0);
    });
    return place;
}

void SchoolStore::setTeacherCodePlace(std::int64_t teacherId, const std::string& place) {
    database_->write([&](Connection& c) {
        c.execute(
            "INSERT INTO teacher_code_places (teacher_id, place) VALUES (?1, ?2) ON "
            "CONFLICT (teacher_id) DO UPDATE SET place = ?2",
            {teacherId, place});
    });
}

// Each call also deletes the starts older than forgetBefore_s, those of other classes too, so the
// table needs no clearing task of its own. A student has one row in a class, and a new start takes
// the place of the last.
void SchoolStore::noteLessonStart(std::int64_t classId, const std::string& loginName,
                                  const std::string& section, const std::string& address,
                                  std::int64_t now_s, std::int64_t forgetBefore_s) {
    database_->write([&](Connection& c) {
        c.execute("DELETE FROM lesson_starts WHERE started_s < ?1", {forgetBefore_s});
        c.execute(
            "INSERT INTO lesson_starts (class_id, student, address, started_s) VALUES (?1, ?2, "
            "?3, ?4) ON CONFLICT (class_id, student) DO UPDATE SET address = ?3, started_s = ?4",
            {classId, studentKey(loginName, section), address, now_s});
    });
}

std::string SchoolStore::lessonStartAddress(std::int64_t classId, const std::string& loginName,
                                            const std::string& section) {
    std::string address;
    database_->read([&](Connection& c) {
        const auto rows =
            c.query("SELECT address FROM lesson_starts WHERE class_id = ?1 AND student = ?2",
                    {classId, studentKey(loginName, section)});
        address = rows.empty() ? "" : rows[0].text(0);
    });
    return address;
}

// A note is replaced by the next one for the same file, and an empty note removes it.
void SchoolStore::setSenderNote(std::int64_t classId, const std::string& fileName,
                                const std::string& note) {
    if (note.empty()) {
        // Most results have no note: a read, not a writer's turn, for each of them.
        bool noted = false;
        database_->read([&](Connection& c) {
            noted = !c.query("SELECT 1 FROM sender_notes WHERE class_id = ?1 AND file_name = ?2",
                             {classId, fileName})
                         .empty();
        });
        if (noted) {
            // The delete repeats the full condition, so it simply finds nothing if another server
            // removed the note after the read.
            database_->write([&](Connection& c) {
                c.execute("DELETE FROM sender_notes WHERE class_id = ?1 AND file_name = ?2",
                          {classId, fileName});
            });
        }
        return;
    }
    database_->write([&](Connection& c) {
        c.execute(
            "INSERT INTO sender_notes (class_id, file_name, note) VALUES (?1, ?2, ?3) ON "
            "CONFLICT (class_id, file_name) DO UPDATE SET note = ?3",
            {classId, fileName, note});
    });
}

std::vector<std::string> SchoolStore::senderNotes(std::int64_t classId) {
    std::vector<std::string> notes;
    database_->read([&](Connection& c) {
        for (const auto& row :
             c.query("SELECT note FROM sender_notes WHERE class_id = ?1 ORDER BY file_name",
                     {classId})) {
            notes.push_back(row.text(0));
        }
    });
    return notes;
}

// The functions hold a reference to the store, so it must outlive them and their copies.
RosterServices rosterServicesFor(SchoolStore& store) {
    RosterServices services;
    services.roster = [&store](std::int64_t classId) { return store.roster(classId); };
    services.replaceRoster = [&store](std::int64_t classId,
                                      const std::vector<RosterEntry>& entries) {
        return store.replaceRoster(classId, entries);
    };
    services.pinMatches = [&store](std::int64_t classId, const std::string& loginName,
                                   const std::string& section, const std::string& pin) {
        return store.pinMatches(classId, loginName, section, pin);
    };
    return services;
}

}  // namespace talmiro
