// The copies of the taught word lists that the score folder keeps (.talmiro/lists/<hex>.csv),
// looked up for an upload whose lesson began before the server was started again with another
// list: its word numbers are still read against the words it was taught.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/save_record.h"

namespace talmiro {

// The list named `digest` ("sha256:" and 64 hex digits; any other text is never looked up), as
// `scoreFolder` keeps it: a copy whose bytes have that digest and can be taught. Its title is
// the copy's own title cell; a copy without one (its file name, which titled it, is not kept)
// takes the title an earlier save of the list recorded, else none. nullopt when there is no
// such copy.
std::optional<ListIdentity> keptListCopy(const std::string& scoreFolder, std::string_view digest);

}  // namespace talmiro
