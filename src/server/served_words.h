// The word list `talmiro serve --words=FILE` teaches the class: read and checked as a lesson
// reads one, and the digests an upload may name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/class_server.h"

namespace talmiro {

struct ServedWordListRead {
    ServedWordList list;
    // The check's lines ("FILE:LINE: message"), each ended by "\n"; warnings included.
    std::string report;
    bool ok = false;  // the list can be taught
    // Of a list that can be taught, for each word: the word, its parts, its classes and its
    // hint broken into the hint screen's lines, as text.
    std::vector<std::string> preview;
};

// Checks `bytes`, named `fileName` in the check's lines.
ServedWordListRead checkServedWordList(std::string bytes, std::string_view fileName);

// Reads and checks the file at `path`.
ServedWordListRead readServedWordList(const std::string& path);

// The digest of the built-in list's export: what a page teaching the built-in words names.
std::string builtInWordListDigest();

}  // namespace talmiro
