// The program's command-line options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talmiro {

enum class DisplayChoice { Automatic, Window, Terminal };

struct Options {
    long long pause_unit_us = 50;
    std::optional<std::string> credit;
    std::optional<std::string> scores;
    DisplayChoice display = DisplayChoice::Automatic;
    bool windowed = false;
    // The monitor the window opens on, counted from 1 as the desktop numbers them.
    int monitor = 1;
    bool capitals = false;
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line was good
};

ParsedOptions parseOptions(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace talmiro
