// The package command as a loadable module: everything else in it stays hidden.
#include "program/package_command.h"

extern "C" __attribute__((visibility("default"))) const talmiro::PackageModuleEntry*
talmiro_package_module() {
    static const talmiro::PackageModuleEntry entry{TALMIRO_BUILD, &talmiro::runPackageCommand};
    return &entry;
}
