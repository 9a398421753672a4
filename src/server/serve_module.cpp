// The class server as a loadable module: everything else in it stays hidden.
#include "server/serve_command.h"

extern "C" __attribute__((visibility("default"))) const talmiro::ServeModuleEntry*
talmiro_serve_module() {
    static const talmiro::ServeModuleEntry entry{TALMIRO_BUILD, &talmiro::runServeCommand};
    return &entry;
}
