// When the window draws, over a clock the test sets.
#include "platform/window/frame_pacer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace talmiro {
namespace {

using namespace std::chrono_literals;

const Instant kStart = Instant{} + std::chrono::hours(1);

TEST(FramePacer, DrawsOncePerFrameAndAtOnceAfterAKey) {
    struct Case {
        const char* rule;
        std::function<void(FramePacer&)> before;  // from a pacer that drew at kStart
        Clock::duration at;                       // after kStart
        bool due;
        std::optional<Clock::duration> wake;  // after kStart
    };
    const std::vector<Case> cases = {
        {"nothing changed: nothing to draw", [](FramePacer&) {}, 100ms, false, std::nullopt},
        {"a picture without a change", [](FramePacer& p) { p.presented(false); }, 100ms, false,
         std::nullopt},
        {"a change within the frame: held back to its end",
         [](FramePacer& p) { p.presented(true); }, 5ms, false, 16ms},
        {"a change once the frame is over: drawn", [](FramePacer& p) { p.presented(true); }, 16ms,
         true, 16ms},
        {"a change right after a wait for a key: drawn at once",
         [](FramePacer& p) {
             p.keyEndedAWait();
             p.presented(true);
         },
         1ms, true, 16ms},
        {"the content lost: drawn at the frame's end", [](FramePacer& p) { p.contentLost(); }, 20ms,
         true, 16ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        FramePacer pacer(16ms);
        pacer.presented(true);
        pacer.drawn(kStart);
        c.before(pacer);
        EXPECT_EQ(pacer.due(kStart + c.at), c.due);
        const std::optional<Instant> wake = pacer.wakeAt();
        EXPECT_EQ(wake.has_value(), c.wake.has_value());
        if (wake && c.wake) {
            EXPECT_EQ(*wake - kStart, *c.wake);
        }
    }
}

TEST(FramePacer, NothingIsDrawnBeforeTheFirstPicture) {
    FramePacer pacer(16ms);
    pacer.contentLost();  // the window was shown and exposed before the program drew
    EXPECT_FALSE(pacer.due(kStart + 1s));
    EXPECT_FALSE(pacer.waiting());
    EXPECT_FALSE(pacer.wakeAt());
    pacer.presented(false);  // the first picture: what was lost is drawn with it
    EXPECT_TRUE(pacer.due(kStart + 1s));
}

TEST(FramePacer, ABurstIsDrawnAtTheFrameRateItsLastChangeIncluded) {
    FramePacer pacer(10ms);
    std::vector<Clock::duration> drawings;
    // A change every millisecond for 35 ms, as a program printing a screen does.
    for (int ms = 0; ms <= 35; ++ms) {
        const Instant now = kStart + std::chrono::milliseconds(ms);
        pacer.presented(true);
        if (pacer.due(now)) {
            pacer.drawn(now);
            drawings.push_back(now - kStart);
        }
    }
    // Then the program waits: the last change is drawn when the frame ends.
    ASSERT_TRUE(pacer.wakeAt());
    const Instant wake = *pacer.wakeAt();
    EXPECT_TRUE(pacer.due(wake));
    pacer.drawn(wake);
    drawings.push_back(wake - kStart);
    EXPECT_EQ(drawings, (std::vector<Clock::duration>{0ms, 10ms, 20ms, 30ms, 40ms}));
    EXPECT_FALSE(pacer.waiting());
}

}  // namespace
}  // namespace talmiro
