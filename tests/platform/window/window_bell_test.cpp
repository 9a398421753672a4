// The bell opens the sound device only around bells, on SDL's silent driver.
#include "platform/window/window_bell.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace talmiro {
namespace {

using namespace std::chrono_literals;

TEST(WindowBell, TheDeviceIsOpenFromABellUntilItHasPlayedAndLingered) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    WindowBell bell;
    EXPECT_FALSE(bell.open());
    EXPECT_FALSE(bell.checkAt());
    const Instant before = Clock::now();
    bell.play(800, 20);
    ASSERT_TRUE(bell.open());
    // The waits look again once the tone, its gap and the linger are over.
    ASSERT_TRUE(bell.checkAt());
    EXPECT_GE(*bell.checkAt() - before, 20ms + kAudioLinger);
    bell.closeWhenDone();
    EXPECT_TRUE(bell.open());  // far from the linger's end
    bell.play(800, 20);        // a second bell is queued after the first
    bell.finish();
    EXPECT_FALSE(bell.open());
    EXPECT_GE(Clock::now() - before, 40ms);  // both tones were waited for
    bell.play(800, 10);                      // a later bell opens it again
    EXPECT_TRUE(bell.open());
    bell.close();
    EXPECT_FALSE(bell.open());
}

TEST(WindowBell, ADeviceThatWillNotOpenIsNotAskedAgain) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    WindowBell bell;
    bell.play(800, 20);
    EXPECT_FALSE(bell.open());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    bell.play(800, 20);
    EXPECT_FALSE(bell.open());  // silent from then on, without asking at every bell
    bell.finish();
}

}  // namespace
}  // namespace talmiro
