// The review of every word taken apart, and the screen that closes a full table.
#pragma once

namespace talmiro {

struct RunState;
class Console;

// After a table of 100 words: the end message, every student's status line, one reply.
void showExerciseEnd(RunState& state, Console& console);

}  // namespace talmiro
