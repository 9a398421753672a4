// Pen moves that leave the plane: only the part inside it is drawn, however far the pen goes.
#include <gtest/gtest.h>

#include <string>

#include "support/headless_console.h"

namespace talmiro {
namespace {

using testing::HeadlessConsole;

struct Lit {
    int count = 0;
    int left = kPlaneWidth, top = kPlaneHeight, right = -1, bottom = -1;
    friend bool operator==(const Lit&, const Lit&) = default;
};

std::ostream& operator<<(std::ostream& out, const Lit& lit) {
    return out << lit.count << " pixels in (" << lit.left << "," << lit.top << ")-(" << lit.right
               << "," << lit.bottom << ")";
}

Lit litPixels(const Screen& screen) {
    Lit lit;
    for (int y = 0; y < kPlaneHeight; ++y) {
        for (int x = 0; x < kPlaneWidth; ++x) {
            if (screen.pixel(x, y) != ColourBackground) {
                ++lit.count;
                lit.left = std::min(lit.left, x);
                lit.top = std::min(lit.top, y);
                lit.right = std::max(lit.right, x);
                lit.bottom = std::max(lit.bottom, y);
            }
        }
    }
    return lit;
}

TEST(PenPath, MovesBeyondThePlaneDrawOnlyTheirPartInsideIt) {
    constexpr long long kFar = 99'999'999;
    struct Case {
        const char* path;
        Lit lit;
        long long penX, penY;
    };
    // The pen starts at (160, 100).
    const Case cases[] = {
        {"R99999999", {160, 160, 100, 319, 100}, 160 + kFar, 100},
        {"L99999999", {161, 0, 100, 160, 100}, 160 - kFar, 100},
        {"U99999999", {101, 160, 0, 160, 100}, 160, 100 - kFar},
        {"D99999999", {100, 160, 100, 160, 199}, 160, 100 + kFar},
        // From far outside across the whole plane, and back in from far outside.
        {"BL99999999 R99999999 R99999999", {320, 0, 100, 319, 100}, 160 + kFar, 100},
        {"BR99999999 L99999999", {160, 160, 100, 319, 100}, 160, 100},
        {"BD99999999 U99999999 U99999999", {200, 160, 0, 160, 199}, 160, 100 - kFar},
        // Wholly outside: beside the plane, below it, or along its edge from outside.
        {"BL500 U50 D100", {}, -340, 150},
        {"BD300 L99999999 R99999999", {}, 160, 400},
        {"BU101 R99999999", {}, 160 + kFar, -1},
        // A move of nothing lights its one point.
        {"R0", {1, 160, 100, 160, 100}, 160, 100},
    };
    for (const Case& c : cases) {
        HeadlessConsole h;
        h.console.clearScreen();
        h.console.drawPenPath(c.path);
        EXPECT_EQ(litPixels(h.console.screen()), c.lit) << c.path;
        EXPECT_EQ(h.console.penX(), c.penX) << c.path;
        EXPECT_EQ(h.console.penY(), c.penY) << c.path;
    }
}

}  // namespace
}  // namespace talmiro
