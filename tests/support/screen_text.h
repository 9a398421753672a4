// The 40x25 text grid as text, for comparing what a screen reads whole or row by row. Trailing
// blanks are left off every row, so a difference reads as words and an expected screen is
// written as the rows it shows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"

namespace talmiro::testing {

// Row `row` (1..25) as it reads, without trailing blanks.
std::string screenRow(const Screen& screen, int row);

// All 25 rows as screenRow gives them, each ended by '\n'.
std::string screenText(const Screen& screen);

// Rows `first` to `last` as screenText gives them.
std::string screenRows(const Screen& screen, int first, int last);

// The screenText of a screen that shows just these rows and is blank everywhere else.
std::string screenShowing(const std::vector<std::pair<int, std::string>>& rows);

}  // namespace talmiro::testing
