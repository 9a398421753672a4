// The word list `talmiro serve --words=FILE` teaches the class: read and checked as a lesson
// reads one, and the digests an upload may name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/class_server.h"

namespace talmiro {

// One word as the lesson shows it: its screens at the first question and at the go-on prompt,
// 40x25 as text in a border, each row ended by "\n".
struct WordScreensText {
    std::string word;  // UTF-8
    std::string questionScreen;
    std::string goOnScreen;
};

struct ServedWordListRead {
    ServedWordList list;
    // The check's lines ("FILE:LINE: message"), each ended by "\n"; warnings included.
    std::string report;
    bool ok = false;  // the list can be taught
    // Of a list that can be taught, each word's screens, from the lesson's own drill.
    std::vector<WordScreensText> preview;
};

// Checks `bytes`, named `fileName` in the check's lines; with `withPreview`, a list that can be
// taught gets each word's screens too (the drill run over every word: about 1 ms a word).
ServedWordListRead checkServedWordList(std::string bytes, std::string_view fileName,
                                       bool withPreview = true);

// Reads and checks the file at `path`, without the preview: what the server teaches at start.
ServedWordListRead readServedWordList(const std::string& path);

// The digest of the built-in list's export: what a page teaching the built-in words names.
std::string builtInWordListDigest();

}  // namespace talmiro
