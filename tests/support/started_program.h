// A started program over a headless platform: the console opened, F10 armed and the driver's
// poll routine hooked in, ready for a phase or a whole run.
#pragma once

#include <string>
#include <utility>

#include "console/console.h"
#include "platform/headless/headless_platform.h"
#include "program/driver.h"
#include "program/run_state.h"
#include "support/screen_text.h"

namespace talmiro::testing {

struct ProgramOptions {
    ConsoleSettings console{};
    ProgramSettings program{};
    FileOps* files = nullptr;
    // Left for runProgram, or for a test of what comes before the start-up sequence.
    bool start = true;
};

// `PlatformType` is the headless platform or a test's own kind of it.
template <typename PlatformType = HeadlessPlatform>
struct StartedProgramOn {
    PlatformType platform;
    Console console;
    Program program;

    explicit StartedProgramOn(ProgramOptions options = {})
        : console(platform, options.console),
          program(console, std::move(options.program), options.files) {
        if (options.start) {
            program.startProgram();
        }
    }

    RunState& state() { return program.state(); }
    // Row `r` as it reads, without trailing blanks.
    std::string row(int r) const { return screenRow(console.screen(), r); }
    std::string screen() const { return screenText(console.screen()); }
};

using StartedProgram = StartedProgramOn<>;

}  // namespace talmiro::testing
