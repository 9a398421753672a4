// A console over a headless platform, opened and ready, for tests.
#pragma once

#include <string>

#include "console/console.h"
#include "platform/headless/headless_platform.h"

namespace talmiro::testing {

struct HeadlessConsole {
    HeadlessPlatform platform;
    Console console{platform};

    HeadlessConsole() { console.openConsole(); }

    std::string row(int r) const { return console.screen().rowText(r); }
    // The text of a row with trailing blanks removed.
    std::string trimmedRow(int r) const {
        std::string text = row(r);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
};

}  // namespace talmiro::testing
