// What the server's roster pages and the student's name list ask of the school's storage: a
// class's roster, replacing it whole, and a student's PIN checked. Plain functions, so that
// the pages can be tested with any of them replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talmiro {

// One student of a class's roster, as the teacher's file gives it. The login name and the
// section are those the lesson's own login would take, so that the score file is the same.
struct RosterEntry {
    std::string displayName;
    std::string loginName;
    std::string section;
    std::string externalId;  // the school's own ID for the student; may be empty
    std::string pin;         // as imported; never handed back by the storage (see hasPin)
    bool hasPin = false;     // set by the storage on entries it hands back

    bool operator==(const RosterEntry& other) const {
        return displayName == other.displayName && loginName == other.loginName &&
               section == other.section && externalId == other.externalId && pin == other.pin;
    }
};

struct RosterServices {
    // The class's roster now, in the teacher's order, without PINs; empty: the class has none
    // and its students type their login.
    std::function<std::vector<RosterEntry>(std::int64_t classId)> roster;
    // Replaces the class's roster whole, in one step (results stay keyed to the entries whose
    // login and section stay); empty when done, otherwise the problem in words.
    std::function<std::string(std::int64_t classId, const std::vector<RosterEntry>& entries)>
        replaceRoster;
    // True when the entry of `loginName` and `section` has no PIN, or `pin` is its PIN.
    std::function<bool(std::int64_t classId, const std::string& loginName,
                       const std::string& section, const std::string& pin)>
        pinMatches;
};

}  // namespace talmiro
