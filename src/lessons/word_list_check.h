// The whole check of a teacher's word list: the file read (its form, its columns, its kinds,
// classes and characters) and every text measured against its place on the lesson's screens.
// Takes the file's bytes and name, never the file system, for the program and the browser alike.
#pragma once

#include <string>
#include <string_view>

#include "data/word_list_file.h"

namespace talmiro {

// Adds a problem for every text of the list that does not fit where its screen puts it.
void checkScreenRoom(WordList& list);

// readWordList, then checkScreenRoom.
WordList checkWordList(std::string_view bytes, std::string_view fileName);

// The problems as "FILE:LINE: message" lines, each ended by "\n", warnings marked as such.
std::string problemLines(const WordList& list, std::string_view fileName);

// "12 words, 0 errors, 1 warning".
std::string summaryLine(const WordList& list);

}  // namespace talmiro
