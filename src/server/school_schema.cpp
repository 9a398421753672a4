// The school's tables, one numbered migration each step of the schema. Written once for every
// engine: BIGINT for numbers and flags, TEXT, {bytes} and {id} for what the engines spell apart.
#include "server/school_store.h"

namespace talmiro {

namespace {

// What every server of the database must share beyond the first schema: recent uploads,
// counted per address a minute and per student an hour (a row's window opens at the first
// upload after the last one ended), and where a teacher's code is kept in a file, so that a
// server that does not find that file leaves the code alone.
storage::Migration sharedCountsAndCodesMigration() {
    return {2, R"(
CREATE TABLE upload_counts (
    counted TEXT PRIMARY KEY,
    window_ends_ms BIGINT NOT NULL,
    uploads BIGINT NOT NULL
);
CREATE INDEX upload_counts_by_end ON upload_counts (window_ends_ms);
CREATE TABLE teacher_code_places (
    teacher_id BIGINT PRIMARY KEY REFERENCES teachers (id) ON DELETE CASCADE,
    place TEXT NOT NULL
);
)"};
}

// Where each student's lesson started, and the notes of results sent from another machine than
// that, so that a lesson started on one server and sent to another is still told apart.
storage::Migration lessonStartsMigration() {
    return {3, R"(
CREATE TABLE lesson_starts (
    class_id BIGINT NOT NULL REFERENCES classes (id) ON DELETE CASCADE,
    student TEXT NOT NULL,
    address TEXT NOT NULL,
    started_s BIGINT NOT NULL,
    PRIMARY KEY (class_id, student)
);
CREATE INDEX lesson_starts_by_time ON lesson_starts (started_s);
CREATE TABLE sender_notes (
    class_id BIGINT NOT NULL REFERENCES classes (id) ON DELETE CASCADE,
    file_name TEXT NOT NULL,
    note TEXT NOT NULL,
    PRIMARY KEY (class_id, file_name)
);
)"};
}

}  // namespace

const std::vector<storage::Migration>& schoolMigrations() {
    static const std::vector<storage::Migration> migrations = {
        {1, R"(
CREATE TABLE teachers (
    id {id},
    name TEXT NOT NULL UNIQUE,
    administrator BIGINT NOT NULL DEFAULT 0,
    code_salt TEXT NOT NULL,
    code_hash TEXT NOT NULL,
    created_s BIGINT NOT NULL
);
CREATE TABLE teacher_sessions (
    token_hash TEXT PRIMARY KEY,
    teacher_id BIGINT NOT NULL REFERENCES teachers (id) ON DELETE CASCADE,
    opened_s BIGINT NOT NULL,
    ends_s BIGINT NOT NULL
);
CREATE INDEX teacher_sessions_by_teacher ON teacher_sessions (teacher_id, opened_s);
CREATE TABLE sign_in_brake (
    address TEXT PRIMARY KEY,
    wrong_tries BIGINT NOT NULL,
    next_try_ms BIGINT NOT NULL
);
CREATE TABLE word_lists (
    digest TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    bytes {bytes} NOT NULL
);
CREATE TABLE classes (
    id {id},
    teacher_id BIGINT REFERENCES teachers (id) ON DELETE SET NULL,
    name TEXT NOT NULL,
    section TEXT NOT NULL DEFAULT '',
    score_folder TEXT NOT NULL UNIQUE,
    list_digest TEXT,
    class_code TEXT NOT NULL UNIQUE,
    closed BIGINT NOT NULL DEFAULT 0,
    capitals BIGINT NOT NULL DEFAULT 1,
    speech BIGINT NOT NULL DEFAULT 0,
    retention_days BIGINT NOT NULL DEFAULT 0,
    created_s BIGINT NOT NULL
);
CREATE TABLE roster_entries (
    id {id},
    class_id BIGINT NOT NULL REFERENCES classes (id) ON DELETE CASCADE,
    position BIGINT NOT NULL,
    display_name TEXT NOT NULL,
    login_name TEXT NOT NULL,
    section TEXT NOT NULL,
    external_id TEXT NOT NULL DEFAULT '',
    pin_salt TEXT,
    pin_hash TEXT,
    UNIQUE (class_id, login_name, section)
);
CREATE TABLE results (
    id {id},
    class_id BIGINT NOT NULL REFERENCES classes (id) ON DELETE CASCADE,
    roster_entry_id BIGINT REFERENCES roster_entries (id) ON DELETE SET NULL,
    file_name TEXT NOT NULL,
    login_name TEXT NOT NULL DEFAULT '',
    section TEXT NOT NULL DEFAULT '',
    score_file {bytes} NOT NULL,
    score_sha256 TEXT NOT NULL,
    save_record TEXT NOT NULL DEFAULT '',
    arrived_s BIGINT NOT NULL,
    sender TEXT NOT NULL DEFAULT '',
    exported BIGINT NOT NULL DEFAULT 0,
    UNIQUE (class_id, score_sha256)
);
CREATE INDEX results_by_class ON results (class_id, id);
CREATE INDEX results_by_arrival ON results (arrived_s);
)"},
        sharedCountsAndCodesMigration(),
        lessonStartsMigration(),
    };
    return migrations;
}

}  // namespace talmiro
