// Texts from a score file, which keeps the program's own character set, as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace talmiro {

// Every byte is one PC character; control codes become the shapes the PC shows for them, so
// the result never holds a control character.
std::string pcTextToUtf8(std::string_view pcText);

// A file name as found on disk: kept when it is valid UTF-8 without control characters, else
// read as the program's character set, in which the program itself names its files.
std::string fileNameForDisplay(std::string_view name);

// The number of characters (not bytes) of a UTF-8 text.
std::size_t utf8Length(std::string_view text);

}  // namespace talmiro
