// Words said aloud in the window: espeak-ng's samples, opened only at the first word, heard
// through the bell's device (SDL's disk driver writes what reaches it to a file).
#include "platform/window/spoken_text.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/window/window_bell.h"

namespace talmiro {
namespace {

bool espeakInstalled() {
    void* library = dlopen("libespeak-ng.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (library != nullptr) {
        dlclose(library);
    }
    return library != nullptr;
}

TEST(Resampled, EachSampleLandsWhereItsTimeFalls) {
    struct Case {
        const char* name;
        int from_hz;
        int to_hz;
        std::vector<std::int16_t> in;
        std::vector<std::int16_t> out;
    };
    const std::vector<Case> cases = {
        {"the same rate", 44100, 44100, {1, -2, 3}, {1, -2, 3}},
        {"twice as fast: the points between",
         22050,
         44100,
         {0, 100, -100},
         {0, 50, 100, 0, -100, -100}},
        {"half as fast: every other one", 44100, 22050, {5, 6, 7, 8}, {5, 7}},
        {"nothing", 22050, 44100, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resampled(c.in, c.from_hz, c.to_hz), c.out) << c.name;
    }
}

TEST(SpeechVoice, AWordIsHeardForAWhileAndReachesTheSoundDevice) {
    if (!espeakInstalled()) {
        GTEST_SKIP() << "espeak-ng is not installed (bash scripts/setup.sh run)";
    }
    // Nothing of espeak-ng is in the process before the first word.
    ASSERT_EQ(dlopen("libespeak-ng.so.1", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    SpeechVoice voice;
    EXPECT_FALSE(voice.opened());
    const std::vector<std::int16_t> samples = voice.samples("unhappy", kBellSampleRate_hz);
    EXPECT_TRUE(voice.opened());
    const double seconds = static_cast<double>(samples.size()) / kBellSampleRate_hz;
    EXPECT_GE(seconds, 0.2);
    EXPECT_LE(seconds, 2.0);
    long long loud = 0;
    for (const std::int16_t sample : samples) {
        loud += std::abs(sample) > 1000 ? 1 : 0;
    }
    EXPECT_GT(loud, static_cast<long long>(samples.size() / 20)) << "the word is all but silent";
    EXPECT_TRUE(voice.samples("", kBellSampleRate_hz).empty());

    const std::filesystem::path heard =
        std::filesystem::temp_directory_path() / ("talmiro-heard-" + std::to_string(getpid()));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", heard.c_str(), 1);
    {
        WindowBell bell;
        bell.playSamples(samples);
        ASSERT_TRUE(bell.open());
        bell.finish();
    }
    std::ifstream in(heard, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(heard);
    // The device plays in whole buffers: all of the word, and at most a buffer of silence more.
    EXPECT_GE(bytes.size(), samples.size() * sizeof(std::int16_t));
    EXPECT_TRUE(std::any_of(bytes.begin(), bytes.end(), [](char b) { return b != 0; }));
}

}  // namespace
}  // namespace talmiro
