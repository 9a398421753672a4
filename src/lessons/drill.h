// The affix drill: every word of the table, its two questions, its split and its hint.
#pragma once

#include "lessons/lesson.h"

namespace talmiro {

class Console;

void runAffixDrill(const Lesson& lesson, Console& console);

}  // namespace talmiro
