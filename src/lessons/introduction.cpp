#include "frame/console.h"
#include "frame/phases.h"

namespace talmiro {
void runIntroduction(RunState&, Console&) {}
}  // namespace talmiro
