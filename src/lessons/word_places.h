// Where the drill and the review put a word's texts, and the room each text has there. The
// screens print at these places, and a teacher's word list is checked against the same room.
#pragma once

#include "console/screen.h"

namespace talmiro {

// The word screen: the word on row 5, inside the frame, whose sides stand in columns 13 and 29
// (its outline from pixel column 100 to 230); the split of the word below it on row 7.
inline constexpr int kWordRow = 5;
inline constexpr int kWordColumn = 15;
inline constexpr int kFrameRightColumn = 29;
inline constexpr int kSplitRow = 7;
inline constexpr int kSplitColumn = 15;

// The review shows one word per screen: its parts and the word on one row.
inline constexpr int kReviewRow = 10;

// The hint starts below the questions: on row 14 for a word without affix, on row 15 after the
// part of speech's label and description. The go-on prompt stands on row 20.
inline constexpr int kHintRowWithoutAffix = 14;
inline constexpr int kHintRowAfterClass = 15;
inline constexpr int kGoOnRow = 20;

// The word stays inside the frame, clear of its right side.
inline constexpr int kWordRoom = kFrameRightColumn - kWordColumn;
// The split ("UN+HAPPY") to the end of its row: a part that would cross the row's end is
// printed on the next row instead.
inline constexpr int kSplitRoom = kTextColumns - kSplitColumn + 1;
// "UN + HAPPY = UNHAPPY" on one row.
inline constexpr int kReviewRoom = kTextColumns;
// Every hint, of a word with an affix or without, ends above the go-on prompt.
inline constexpr int kHintLineRoom = kGoOnRow - kHintRowAfterClass;
// A line of 40 characters fills its row, and the console has moved on to the next row before
// the line's end: its "#" would leave an empty row below it.
inline constexpr int kHintColumnRoom = kTextColumns - 1;

}  // namespace talmiro
