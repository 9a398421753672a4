// The teacher's pages of the class's roster, behind the teacher's code: the roster now and the
// form to send a file; a sent file's problems, or what importing it would add, change and
// remove, with the button that applies exactly that file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/roster_file.h"

namespace talmiro {

// The roster page: the students on the roster now (none: the students type their login), a
// line of news when given, and the form to send a file.
// `base`: the address of the class's pages, which the links and forms go under.
std::string rosterPage(const std::vector<RosterEntry>& current, const std::string& news,
                       const std::string& base = "/report/");

// A sent file: its problems (nothing of it is taken), or the changes it makes and the button
// that applies it, which names the file and the roster it was compared with by their digests
// and carries the file itself (as hex digits, byte for byte): applying it then needs nothing
// kept by the server that checked it, so any server of a district's database may take it.
std::string checkedRosterPage(const RosterFileRead& read, const RosterChanges& changes,
                              const std::string& fileBytes, const std::string& fileDigest,
                              const std::string& rosterDigest,
                              const std::string& base = "/report/");

// Bytes as lowercase hex digits, and back (nullopt for anything that is not such digits).
std::string hexOf(std::string_view bytes);
std::optional<std::string> bytesOfHex(std::string_view hex);

}  // namespace talmiro
