// The window backend's display-free parts: where the window and the picture go, the bell's
// samples, and the wake-up on signals.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/window/picture_layout.h"
#include "platform/window/signal_waker.h"
#include "platform/window/tone_synth.h"

namespace talmiro {
namespace {

// Whichever side of the window is short sets the scale, and the spare room is halved: 1920x1080
// gives a width of 1080 * 4 / 3 = 1440 and a left margin of (1920 - 1440) / 2 = 240. The empty
// window must give an empty picture.
TEST(PicturePlacement, FillsFourToThreeCentredInAnyWindow) {
    struct Case {
        int width, height;
        PictureRect expected;
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720}},        // the default window: exactly 4:3
        {1920, 1080, {240, 0, 1440, 1080}},  // wide screen: margins left and right
        {1200, 720, {120, 0, 960, 720}},
        {1280, 1024, {0, 32, 1280, 960}},  // 5:4 screen: margins above and below
        {640, 1000, {0, 260, 640, 480}},   // tall window
        {1366, 768, {171, 0, 1024, 768}},  // rounding: 768 * 4 / 3 = 1024
        {1001, 751, {0, 0, 1001, 751}},    // 1001 * 3 / 4 = 750.75, rounded
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const PictureRect r = picturePlacement(c.width, c.height);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

TEST(PicturePlacement, PixelsAreOnePointTwoTimesAsTallAsWide) {
    // A window 4000 wide always leaves the height to decide, as even 2160 rows need only 2880
    // columns. The odd step brings in heights whose width must be rounded.
    for (int height = 200; height <= 2160; height += 37) {
        const PictureRect r = picturePlacement(4000, height);
        const double pixelWidth = r.width / 320.0;
        const double pixelHeight = r.height / 200.0;
        // The tolerance is for that rounding: height 200 gives a width of 267 instead of 266.67,
        // and so a ratio of 1.1985.
        EXPECT_NEAR(pixelHeight / pixelWidth, 1.2, 0.01) << height;
    }
}

// A laptop's screen with a wide projector to its right, and a small one below it.
TEST(WindowArea, TheMonitorAskedForTakesTheWindow) {
    const std::vector<PictureRect> monitors = {
        {0, 0, 1280, 800}, {1280, 0, 1920, 1080}, {0, 800, 800, 600}};
    struct Case {
        int monitor;
        bool fullScreen;
        // Empty where no monitor has the number. Monitors count from 1, so both 0 and 4 miss in
        // this list of three.
        std::optional<PictureRect> expected;
    };
    // The windowed rows centre 960x720 on their monitor, then add the monitor's own corner: on the
    // second, 1280 + (1920 - 960) / 2 across and (1080 - 720) / 2 = 180 down.
    const Case cases[] = {
        {1, true, PictureRect{0, 0, 1280, 800}},
        {2, true, PictureRect{1280, 0, 1920, 1080}},
        {3, true, PictureRect{0, 800, 800, 600}},
        {1, false, PictureRect{160, 40, 960, 720}},
        {2, false, PictureRect{1280 + 480, 180, 960, 720}},
        {3, false, PictureRect{0, 800, 800, 600}},  // smaller than the window: as large as fits
        {4, true, std::nullopt},
        {0, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "monitor " << c.monitor << (c.fullScreen ? " full" : ""));
        const std::optional<PictureRect> area = windowArea(monitors, c.monitor, c.fullScreen);
        // Stops the test on a mismatch, so that c.expected surely holds a value when it is read
        // below.
        ASSERT_EQ(area.has_value(), c.expected.has_value());
        if (area) {
            EXPECT_EQ(area->x, c.expected->x);
            EXPECT_EQ(area->y, c.expected->y);
            EXPECT_EQ(area->width, c.expected->width);
            EXPECT_EQ(area->height, c.expected->height);
        }
    }
    EXPECT_FALSE(windowArea({}, 1, true).has_value());
}

TEST(ToneSamples, ASquareWaveOfTheToneThenSilence) {
    constexpr int rate = 44100;
    const std::vector<std::int16_t> samples = toneSamples(rate, 800, 250);
    // 250 ms is a quarter of a second, 11025 samples. The gap's samples follow in the same vector.
    const std::size_t toneLength = rate / 4;
    ASSERT_EQ(samples.size(), toneLength + rate * kToneGap_ms / 1000);

    // 800 Hz for a quarter second: 200 periods, two sign changes each.
    int signChanges = 0;
    for (std::size_t i = 1; i < toneLength; ++i) {
        if ((samples[i] > 0) != (samples[i - 1] > 0)) {
            ++signChanges;
        }
    }
    // The 400 half waves meet at 399 borders. The margin of 2 covers that and the faded ends,
    // where a sample of 0 counts as not positive.
    EXPECT_NEAR(signChanges, 400, 2);
    // Soft ends: no click at the start or the end.
    EXPECT_LT(std::abs(samples.front()), 100);
    EXPECT_LT(std::abs(samples[toneLength - 1]), 100);
    for (std::size_t i = toneLength; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i], 0) << i;
    }
}

// Three ways to have no tone: a length of 0 leaves just the gap, a pitch of 0 gives silent
// samples, and a sample rate of 0 gives no samples at all.
TEST(ToneSamples, NoToneGivesOnlyTheGap) {
    EXPECT_EQ(toneSamples(8000, 800, 0).size(), 8000u * kToneGap_ms / 1000);
    for (std::int16_t s : toneSamples(8000, 0, 100)) {
        ASSERT_EQ(s, 0);
    }
    EXPECT_TRUE(toneSamples(0, 800, 250).empty());
}

TEST(SignalWaker, EachQuitSignalWakesTheWaitOnceAndStaysForTheProgramThread) {
    SignalPipe signals;
    std::string error;
    // Must come before the first raise below: without a handler, any of these signals would end
    // the test process.
    ASSERT_TRUE(signals.install(error)) << error;
    // Declared before the waker, whose callback refers to it, so it is destroyed after the waker.
    // It is atomic so that the callback may run on another thread.
    std::atomic<int> wakes{0};
    SignalWaker waker(signals, [&wakes] { ++wakes; });
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const int before = wakes.load();
        std::raise(signal);
        // A wake that never comes fails the check after five seconds instead of hanging the test.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (wakes.load() == before && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(wakes.load(), before + 1);
        // The first take must still find the quit after the wake, and it uses it up. The second
        // take shows that nothing is left over for the next signal's round.
        EXPECT_TRUE(signals.take().quit);
        EXPECT_FALSE(signals.take().quit);
    }
}

}  // namespace
}  // namespace talmiro
