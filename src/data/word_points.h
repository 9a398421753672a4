// What a word table is worth in the drill.
#pragma once

#include "data/word_table.h"

namespace talmiro {

// The most points the drill can give over the table: a point for the right answer to each
// word's prefix/suffix question, and one more for the part-of-speech question that a word with
// an affix goes on to; words up to the sentinel.
int maximumScore(const WordTable& table);

// The built-in words alone, for readers of the lesson's results that run no lesson.
WordTable builtInWordTable();

}  // namespace talmiro
