// The server's clock as the people in the room read it: its local date and time, for the log's
// lines, the report's "made at", an upload's arrival and the date an upload is checked against.
#pragma once

#include <ctime>
#include <string>

namespace talmiro {

// Now, in the server's local time zone.
std::tm localNow();
// Now as `format` (strftime's) makes it.
std::string localNowText(const char* format);

}  // namespace talmiro
