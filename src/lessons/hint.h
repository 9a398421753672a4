// Printing a hint: "#" ends a line, every other character is printed on its own, so a long line
// simply wraps at column 40.
#pragma once

#include <string>
#include <string_view>

namespace talmiro {

class Console;

void printHint(Console& console, std::string_view hint);

// The hint as one text for the speech key: its line ends are spaces.
std::string spokenHint(std::string_view hint);

}  // namespace talmiro
