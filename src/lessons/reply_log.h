// What the drill keeps of each word it reaches, beside the score and the result log: every
// reply as the student typed it, whether the hint was reached, and how long the word took. Kept
// apart from the judgement and the screens, which it never changes.
#pragma once

#include <string>
#include <vector>

#include "console/platform.h"

namespace talmiro {

class Console;

struct WordReplies {
    int index = 0;  // the word's place in the table, from 1
    // UTF-8, as typed: the text of the line, not the number it was read as.
    std::vector<std::string> affixReplies;
    std::vector<std::string> classReplies;
    bool finished = false;  // the hint was reached
    long long goOnMs = -1;  // from the word screen to the go-on reply; -1 until then
    Instant shownAt{};      // the console's clock when the word screen was first built
};

struct ReplyLog {
    std::vector<WordReplies> words;  // in the order reached

    void wordReached(int index, Console& console);
    // The line just ended in the console, kept as the reply to the question.
    void affixReplied(const Console& console);
    void classReplied(const Console& console);
    void hintReached();
    void wentOn(Console& console);
};

// A line of PC codes as UTF-8 text: ASCII as it is, every other code as the character the
// screen shows for it.
std::string typedText(const std::string& pcLine);

}  // namespace talmiro
