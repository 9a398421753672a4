/*
 * Remembers the address from which a student's lesson was started, and keeps one note per class
 * and file name for a result that came from elsewhere. Each method takes one of two ways: with a
 * store it asks the database and returns, without one it uses two maps under a single mutex. A
 * DatabaseError goes no further than these methods: the write is let go, or the read comes back
 * empty.
 */
#include "server/lesson_starts.h"

#include <cctype>
#include <ctime>

#include "server/school_store.h"
#include "server/storage/database.h"

namespace talmiro {

namespace {

// A lesson takes well under an hour; a start is forgotten after two days.
constexpr std::int64_t kKeptStart_s = 2 * 24 * 60 * 60;
// In memory, beyond this many the oldest are not replaced: new ones are not noted.
constexpr std::size_t kMaxRemembered = 10000;

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The class number and its line feed come first, so that one class's keys lie together in the
// ordered map, which senderNotes relies on. Names are put in upper case: "ann" and "Ann" of one
// class and section share a key.
std::string memoryKey(std::int64_t classId, const std::string& a, const std::string& b = "") {
    return std::to_string(classId) + "\n" + upper(a) + "\n" + upper(b);
}

}  // namespace

std::string senderNoteText(const std::string& fileName, const std::string& sender,
                           const std::string& loginName, const std::string& startedAt) {
    return fileName + " came from " + sender + ", but " + loginName + "'s lesson started at " +
           startedAt;
}

void LessonStarts::started(std::int64_t classId, const std::string& loginName,
                           const std::string& section, const std::string& address) {
    if (store_ != nullptr) {
        try {
            const std::int64_t now_s = std::time(nullptr);
            store_->noteLessonStart(classId, loginName, section, address, now_s,
                                    now_s - kKeptStart_s);
        } catch (const storage::DatabaseError&) {
        }
        return;
    }
    std::lock_guard lock(mutex_);
    if (startedFrom_.size() < kMaxRemembered) {
        startedFrom_[memoryKey(classId, loginName, section)] = address;
    }
}

std::string LessonStarts::startedFrom(std::int64_t classId, const std::string& loginName,
                                      const std::string& section) {
    if (store_ != nullptr) {
        try {
            return store_->lessonStartAddress(classId, loginName, section);
        } catch (const storage::DatabaseError&) {
            return "";
        }
    }
    std::lock_guard lock(mutex_);
    const auto found = startedFrom_.find(memoryKey(classId, loginName, section));
    return found == startedFrom_.end() ? "" : found->second;
}

void LessonStarts::noteSender(std::int64_t classId, const std::string& fileName,
                              const std::string& note) {
    if (store_ != nullptr) {
        try {
            store_->setSenderNote(classId, fileName, note);
        } catch (const storage::DatabaseError&) {
        }
        return;
    }
    std::lock_guard lock(mutex_);
    const std::string key = memoryKey(classId, fileName);
    // Taking a note away comes before the size check, so it works in a full map too.
    if (note.empty()) {
        notes_.erase(key);
    } else if (notes_.size() < kMaxRemembered) {
        notes_[key] = note;
    }
}

std::vector<std::string> LessonStarts::senderNotes(std::int64_t classId) {
    if (store_ != nullptr) {
        try {
            return store_->senderNotes(classId);
        } catch (const storage::DatabaseError&) {
            return {};
        }
    }
    std::lock_guard lock(mutex_);
    std::vector<std::string> notes;
    const std::string prefix = std::to_string(classId) + "\n";
    // Starts at the first key of the class and stops at the first one of another. The line feed in
    // the prefix matters: without it class 1 would also collect the notes of class 12.
    for (auto at = notes_.lower_bound(prefix);
         at != notes_.end() && at->first.compare(0, prefix.size(), prefix) == 0; ++at) {
        notes.push_back(at->second);
    }
    return notes;
}

}  // namespace talmiro
