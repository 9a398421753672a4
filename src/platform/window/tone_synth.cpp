#include "platform/window/tone_synth.h"

#include <algorithm>

namespace talmiro {

namespace {

constexpr int kAmplitude = 5000;  // well below full scale: a reminder, not an alarm
constexpr int kRamp_ms = 4;

}  // namespace

std::vector<std::int16_t> toneSamples(int sampleRate, int tone_hz, int duration_ms) {
    if (sampleRate <= 0) {
        return {};
    }
    const long long toneLength = std::max(0LL, 1LL * sampleRate * duration_ms / 1000);
    const long long gapLength = 1LL * sampleRate * kToneGap_ms / 1000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(toneLength + gapLength), 0);
    if (tone_hz <= 0) {
        return samples;
    }
    const long long ramp = std::max(1LL, 1LL * sampleRate * kRamp_ms / 1000);
    for (long long i = 0; i < toneLength; ++i) {
        // The phase in whole periods is i * tone_hz / sampleRate; its first half is high.
        const bool high = (2 * i * tone_hz / sampleRate) % 2 == 0;
        const long long edge = std::min({i + 1, toneLength - i, ramp});
        const long long level = kAmplitude * edge / ramp;
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(high ? level : -level);
    }
    return samples;
}

}  // namespace talmiro
