// The per-word record of wrong answers, written by the drill and saved in the score file.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "data/word_table.h"

namespace talmiro {

// An entry is its word's number and a full stop, then one marker per wrong answer in the order
// they were given. The drill writes entries only through these, and the score file's reader
// reads them back with the same markers.
inline constexpr std::string_view kAffixWrongMarker = " A - WRONG";
inline constexpr std::string_view kClassWrongMarker = "B - WRONG";

// " 7." for word 7: the number as the console prints it, then a full stop.
std::string resultLogLead(int index);

// Index 1..kWordCapacity, one entry per word-table index; index 0 is not used.
struct ResultLog {
    std::array<std::string, kWordCapacity + 1> entries{};
    std::string& operator[](int index) { return entries[index]; }
    const std::string& operator[](int index) const { return entries[index]; }
};

}  // namespace talmiro
