#include "frame/console.h"
#include "frame/phases.h"

namespace talmiro {
void runSkiGame(RunState&, Console&) {}
}  // namespace talmiro
