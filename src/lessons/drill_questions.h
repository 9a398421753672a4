// The two questions the drill asks about a word: their screens, and the moments at which a
// reply's score change and marker are recorded (the judgement itself is drill_judgement's).
#pragma once

namespace talmiro {

struct Lesson;
class Console;

// Prefix, suffix or neither, until the student gives the right kind. A wrong reply costs a point
// and brings a fresh word screen; a reply above 2 is simply asked again.
void askAffixQuestion(const Lesson& lesson, Console& console, int index);

// The part of speech, until the student gives an accepted one; leaves the cursor at row 15,
// column 1. A wrong reply costs a point; a reply above 5 is simply asked again.
void askClassQuestion(const Lesson& lesson, Console& console, int index);

}  // namespace talmiro
