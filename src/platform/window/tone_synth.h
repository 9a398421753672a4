// The bell's sound: a square wave like a PC speaker's, softened at both ends so that it does not
// click, and followed by a short silence so that two bells in a row stay two.
#pragma once

#include <cstdint>
#include <vector>

namespace talmiro {

// Silence after every tone, in milliseconds. Once the queue of a device has played out, the
// tone itself has surely ended.
inline constexpr int kToneGap_ms = 60;

// Mono 16-bit samples of one tone and its gap.
std::vector<std::int16_t> toneSamples(int sampleRate, int tone_hz, int duration_ms);

}  // namespace talmiro
