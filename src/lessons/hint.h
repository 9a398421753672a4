// Printing a hint: "#" ends a line, every other character is printed on its own, so a long line
// simply wraps at column 40.
#pragma once

#include <string_view>

namespace talmiro {

class Console;

void printHint(Console& console, std::string_view hint);

}  // namespace talmiro
