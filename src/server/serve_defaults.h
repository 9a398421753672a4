// Where the class server listens unless told otherwise: stated once for the command line, the
// server's own settings and the help text.
#pragma once

namespace talmiro {

// A port a user may take without privileges, and the one the README's addresses show.
inline constexpr int kDefaultServePort = 8080;
// Every address of the machine: the students' machines reach it over the room's network.
inline constexpr const char* kEveryAddress = "0.0.0.0";

}  // namespace talmiro
