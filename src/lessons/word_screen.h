// The drill's screen: the word in its frame with the first question's choices, the answer area
// below it, the part-of-speech menu and labels.
#pragma once

#include <string_view>

namespace talmiro {

struct Lesson;
class Console;

// The frame around the word. The pen starts from the screen centre that clearScreen leaves; the
// path closes on itself, so the frame is the outline from (100,30) to (230,60) around rows 4 to
// 8, columns 13 to 29.
inline constexpr std::string_view kFramePenColour = "C1";
inline constexpr std::string_view kFramePath = "BU40 BL60 U30 R130 D30 L130";

// A fresh screen for word `index`: status line, word number, the framed word and the choices of
// the first question (its prompt is the question's own).
void showWordScreen(const Lesson& lesson, Console& console, int index);

// Blanks rows 10 to 21 up to the last column but one, so the last column keeps what it showed;
// leaves the cursor at row 22, column 1.
void clearAnswerArea(Console& console);

// The five parts of speech on rows 12 to 16.
void showClassMenu(Console& console);

// The label of a part of speech and a line end; a number without a label gives an empty line.
void printClassLabel(Console& console, int wordClass);

}  // namespace talmiro
