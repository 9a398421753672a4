// How the drill and the review show a word taken apart.
#pragma once

#include <string_view>

namespace talmiro {

class Console;
struct WordEntry;

// From the cursor: the word's two parts in reading order with `joiner` between them, each
// printed as a text of its own. A word without affix prints nothing, whatever the table names
// as its parts. Returns whether the parts were printed.
bool printWordParts(Console& console, const WordEntry& entry, std::string_view joiner);

}  // namespace talmiro
