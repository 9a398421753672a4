// The per-word record of wrong answers, written by the drill and saved in the score file.
#pragma once

#include <array>
#include <string>

#include "data/word_table.h"

namespace talmiro {

// Index 1..kWordCapacity, one entry per word-table index; index 0 is not used.
struct ResultLog {
    std::array<std::string, kWordCapacity + 1> entries{};
    std::string& operator[](int index) { return entries[index]; }
    const std::string& operator[](int index) const { return entries[index]; }
};

}  // namespace talmiro
