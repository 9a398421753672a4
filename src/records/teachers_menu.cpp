#include "frame/console.h"
#include "frame/phases.h"

namespace talmiro {
Phase runTeachersMenu(RunState&, Console&) { return Phase::End; }
}  // namespace talmiro
