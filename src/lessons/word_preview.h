// A teacher's preview of a word list: each word's screens as the lesson shows them, taken from
// the drill itself run over a display of its own with every question answered right.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace talmiro {

// The name on the preview's status line.
inline constexpr std::string_view kPreviewLoginName = "STUDENT";

struct WordScreens {
    Screen wordScreen;  // the first question waiting for its reply
    Screen hintScreen;  // the hint, waiting for G
};

// The screens of every word of a word table's items (as loadWordTable reads them), the score
// on the status line grown as one student's who answers everything right.
std::vector<WordScreens> previewWords(const std::vector<std::string>& wordItems);

// The 40x25 screen as a text terminal shows it (the frame's lines as box-drawing characters),
// inside a border, each row ended by "\n".
std::string screenPicture(const Screen& screen);

}  // namespace talmiro
