// The teacher's menu, shown after the scores have been saved.
#pragma once

namespace talmiro {

class Console;

enum class TeachersChoice {
    EndProgram,  // 1
    SkiAgain,    // 2
    Restart,     // 3
    SaveScores,  // 4
};

TeachersChoice runTeachersMenu(Console& console);

}  // namespace talmiro
