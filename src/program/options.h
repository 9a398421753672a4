// The program's command-line options.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/screen.h"

namespace talmiro {

// The credit line is one row of the title screen.
constexpr int kMaxCreditLength = kTextColumns;

enum class DisplayChoice { Automatic, Window, Terminal };

struct Options {
    long long pause_unit_us = kDefaultPauseUnit.count();
    std::optional<std::string> credit;  // in PC codes, at most kMaxCreditLength of them
    std::optional<std::string> scores;
    // A teacher's word list to teach instead of the built-in words.
    std::optional<std::string> words;
    DisplayChoice display = DisplayChoice::Automatic;
    bool windowed = false;
    // The monitor the window opens on, counted from 1 as the desktop numbers them.
    int monitor = 1;
    bool capitals = false;
    // The speech key says the word aloud. A class server's lesson (one with a class code) has
    // it off unless its address turns it on: the teacher's choice for the whole room.
    bool speech = true;
    bool help = false;
    bool version = false;
    // The page's address only: the class whose server collects the score file.
    std::optional<std::string> classCode;
};

// The console's settings that the options choose, the same for every display.
ConsoleSettings consoleSettingsFor(const Options& options);

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line was good
    // The page's address only: a line about an unknown parameter that looks like a mistyped
    // option, shown while the lesson runs all the same.
    std::string notice;
};

ParsedOptions parseOptions(const std::vector<std::string>& arguments);

// The options of the lesson in a web browser, from the query of the page's address
// ("?pause-unit=0&credit=ROOM+12"), with the command line's checks. The installed program's own
// options (display, windowed, help, version) are errors there; "class" is the class server's.
// Other parameters are left alone, as they belong to whoever added them to the link.
ParsedOptions parsePageOptions(std::string_view query);

std::string usageText();

// A value from the command line as an error line shows it: control characters escaped (\n,
// \t, \x1B, ...), so that the line stays one line and shows what was typed.
std::string shownValue(std::string_view text);

}  // namespace talmiro
