#include "frame/console.h"
#include "frame/phases.h"

namespace talmiro {
void runReview(RunState&, Console&) {}
}  // namespace talmiro
