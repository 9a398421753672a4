// The size a too small terminal is asked for, and the request's bytes.
#include "platform/terminal/terminal_size.h"

#include <gtest/gtest.h>

#include <optional>

namespace talmiro {
namespace {

TEST(TerminalSize, ATerminalTooSmallIsAskedForWhatItLacksOnly) {
    struct Case {
        const char* name;
        TerminalSize now;
        std::optional<TerminalSize> asked;
    };
    // Sizes are written rows first, then columns. Each side is raised on its own to at least 25
    // rows and 40 columns and is never lowered: {30, 39} becomes {30, 40}, keeping its 30 rows.
    const Case cases[] = {
        {"exactly 40x25: nothing asked", {25, 40}, std::nullopt},
        {"larger: nothing asked", {50, 132}, std::nullopt},
        {"80x24, most terminals' first size: one row more", {24, 80}, TerminalSize{25, 80}},
        {"too narrow: the columns only", {30, 39}, TerminalSize{30, 40}},
        {"too small both ways", {10, 20}, TerminalSize{25, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grownSize(c.now), c.asked);
    }
    // The request has the same order, rows before columns.
    EXPECT_EQ(sizeRequest({25, 80}), "\x1b[8;25;80t");
}

}  // namespace
}  // namespace talmiro
