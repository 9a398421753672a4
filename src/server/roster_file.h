// The class's roster as a teacher's spreadsheet gives it: a CSV or tab-separated file whose
// header row names the columns in any order and any case (display name, login name, section,
// and optionally external ID and PIN), one student per row. Pure: the file's bytes in, the
// entries or every problem out, each as "LINE: message" of the file's own lines; a file with
// any problem is refused whole. And what importing a file would change in the roster a class
// has now, shown to the teacher before it is applied.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "server/roster_services.h"

namespace talmiro {

// A school's roster of a few hundred students fits many times over.
inline constexpr std::size_t kMaxRosterFileBytes = 256 * 1024;
inline constexpr std::size_t kMaxRosterEntries = 2000;

struct RosterLine {
    int line = 0;  // of the file, from 1
    std::string message;
};

struct RosterFileRead {
    std::vector<RosterEntry> entries;  // in the file's order
    std::vector<RosterLine> problems;  // any: nothing of the file is taken
    std::vector<RosterLine> warnings;  // taken all the same

    bool ok() const { return problems.empty(); }
};

RosterFileRead readRosterFile(std::string_view bytes);

// "LINE: message" each, one a line.
std::string rosterLines(const std::vector<RosterLine>& lines);

// A login name as the lesson's login takes it (1 to 8 characters of the screen's character set,
// in capitals, no comma or quote, no blank at either end); empty when it does, else why not.
std::string loginNameProblem(const std::string& loginName);
// One of the lesson's six sections, written exactly so; empty when it is, else why not.
std::string sectionProblem(const std::string& section);

struct RosterChange {
    RosterEntry before;
    RosterEntry after;
    std::vector<std::string> fields;  // "display name", "external ID", "PIN"
};

// An entry is the same student in both when its login name and section are the same: results
// stay keyed to it.
struct RosterChanges {
    std::vector<RosterEntry> added;
    std::vector<RosterChange> changed;
    std::vector<RosterEntry> removed;
    std::size_t unchanged = 0;

    bool none() const { return added.empty() && changed.empty() && removed.empty(); }
};

// `current` as the storage hands it back (PINs hidden, hasPin set); `imported` as read. A PIN
// counts as changed when one is added or taken away; a PIN given again replaces the kept one,
// which the server never shows, so it cannot be compared.
RosterChanges rosterChanges(const std::vector<RosterEntry>& current,
                            const std::vector<RosterEntry>& imported);

}  // namespace talmiro
