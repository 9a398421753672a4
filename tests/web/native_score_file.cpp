// The installed program's score file for a lesson typed as the page's tests type it: runs the
// program over the headless display in OUTPUT-FOLDER, with the pauses instant and the clock at
// 15 March 1996, 10:05:07.20 (the headless display's date), and leaves the score file there.
//
// The actions need not end the program: when they run out it is left where it waits.
//
// Usage: native_score_file OUTPUT-FOLDER [--words=FILE] ACTION...
//   --words=FILE  teach the word list FILE (read before the folder is entered)
//   key:C    one press of the character C
//   pc:N     one press of the character whose PC code is N (a letter outside ASCII)
//   line:T   the text T, then Enter
//   f10      F10
//   quit     the window closed (the ending from outside)
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "console/console.h"
#include "lessons/word_list_check.h"
#include "platform/headless/headless_platform.h"
#include "program/driver.h"

using namespace talmiro;

int main(int argc, char** argv) {
    ProgramSettings programSettings;
    int first = 2;
    if (argc > 2 && std::string_view(argv[2]).substr(0, 8) == "--words=") {
        const std::string path(argv[2] + 8);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const WordList list = checkWordList(bytes, path);
        if (!in.good() && !in.eof()) {
            std::cerr << "native_score_file: cannot read " << path << "\n";
            return 2;
        }
        if (!list.teachable()) {
            std::cerr << problemLines(list, path);
            return 2;
        }
        programSettings.wordItems = wordTableItems(list);
        first = 3;
    }
    if (argc < 2 || ::chdir(argv[1]) != 0) {
        std::cerr << "usage: native_score_file OUTPUT-FOLDER [--words=FILE] ACTION...\n";
        return 2;
    }
    HeadlessPlatform platform;
    for (int i = first; i < argc; ++i) {
        const std::string_view action = argv[i];
        if (action.substr(0, 4) == "key:" && action.size() == 5) {
            platform.type(action.substr(4));
        } else if (action.substr(0, 3) == "pc:") {
            platform.press(charKey(static_cast<char>(std::stoi(std::string(action.substr(3))))));
        } else if (action.substr(0, 5) == "line:") {
            platform.typeLine(action.substr(5));
        } else if (action == "f10") {
            platform.pressScan(scan::F10);
        } else if (action == "quit") {
            platform.requestQuit();
        } else {
            std::cerr << "native_score_file: unknown action '" << action << "'\n";
            return 2;
        }
    }
    ConsoleSettings settings;
    settings.pause_unit = std::chrono::microseconds(0);
    Console console(platform, settings);
    Program program(console, programSettings);
    try {
        return program.runProgram();
    } catch (const ScriptExhausted&) {
        // The lesson typed so far is over; it ended where it waits for more.
        return 0;
    }
}
