// The introduction: six screens on roots, prefixes and suffixes.
#pragma once

namespace talmiro {

class Console;

void runIntroduction(Console& console);

}  // namespace talmiro
