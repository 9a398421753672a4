// The ski game: tries down the slope until the student declines another.
#pragma once

#include <functional>

namespace talmiro {

class Console;

// `nextRandom` gives values in [0, 1) for the layout of the trees.
void runSkiGame(Console& console, const std::function<double()>& nextRandom);

}  // namespace talmiro
