// The window backend as a loadable module: everything else in it stays hidden.
#include "platform/window/window_platform.h"

extern "C" __attribute__((visibility("default"))) const talmiro::WindowModuleEntry*
talmiro_window_module() {
    static const talmiro::WindowModuleEntry entry{TALMIRO_BUILD, &talmiro::windowDisplayAvailable,
                                                  &talmiro::makeWindowPlatform};
    return &entry;
}
