// A console over a headless platform, opened and ready, for tests.
#pragma once

#include <string>

#include "console/console.h"
#include "platform/headless/headless_platform.h"
#include "support/screen_text.h"

namespace talmiro::testing {

struct HeadlessConsole {
    HeadlessPlatform platform;
    Console console;

    explicit HeadlessConsole(ConsoleSettings settings = {}) : console(platform, settings) {
        console.openConsole();
    }

    // Row `r` as it reads, without trailing blanks.
    std::string row(int r) const { return screenRow(console.screen(), r); }
    std::string screen() const { return screenText(console.screen()); }
};

}  // namespace talmiro::testing
