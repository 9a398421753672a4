// Where each student's lesson started, and the notes of results that came from another machine
// than that: in the school's database where there is one, so that every server of it tells the
// same (a lesson may start on one and be sent to another), else in this server's memory.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace talmiro {

class SchoolStore;

// The note of a result that came from another machine than its lesson's start.
std::string senderNoteText(const std::string& fileName, const std::string& sender,
                           const std::string& loginName, const std::string& startedAt);

class LessonStarts {
public:
    // `store` may be null: kept in memory then, for this server alone.
    explicit LessonStarts(SchoolStore* store) : store_(store) {}

    void started(std::int64_t classId, const std::string& loginName, const std::string& section,
                 const std::string& address);
    // Empty when the start is not known (an older page, a start long ago, an unreachable
    // database: the note is only a help to the teacher, never a reason to refuse a file).
    std::string startedFrom(std::int64_t classId, const std::string& loginName,
                            const std::string& section);
    // Notes that `fileName` came from elsewhere; an empty note takes an earlier one away.
    void noteSender(std::int64_t classId, const std::string& fileName, const std::string& note);
    std::vector<std::string> senderNotes(std::int64_t classId);

private:
    SchoolStore* store_;
    std::mutex mutex_;
    std::map<std::string, std::string> startedFrom_;
    std::map<std::string, std::string> notes_;
};

}  // namespace talmiro
