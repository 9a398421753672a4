// The review of every word taken apart, and the screen that closes a full table.
#pragma once

namespace talmiro {

class Console;
struct StudentRoster;
struct WordTable;

// Every word of the table taken apart, one screen each; after a full table, the end screen.
void runReview(const WordTable& words, StudentRoster& roster, Console& console);

// After a table of 100 words: the end message, every student's status line, one reply.
void showExerciseEnd(StudentRoster& roster, Console& console);

}  // namespace talmiro
