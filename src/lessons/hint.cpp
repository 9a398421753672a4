/*
 * Goes through a hint character by character, so a "#" counts wherever it stands: on screen it
 * ends the row, in the spoken text it becomes a space.
 */
#include "lessons/hint.h"

#include "console/console.h"

namespace talmiro {

void printHint(Console& console, std::string_view hint) {
    for (char c : hint) {
        if (c == '#') {
            console.newLine();
        } else {
            console.printText(std::string_view(&c, 1));
        }
    }
}

std::string spokenHint(std::string_view hint) {
    std::string text(hint);
    for (char& c : text) {
        if (c == '#') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace talmiro
