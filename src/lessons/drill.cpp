#include "frame/console.h"
#include "frame/phases.h"

namespace talmiro {
void runAffixDrill(RunState&, Console&) {}
}  // namespace talmiro
