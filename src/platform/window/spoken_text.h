// Words said aloud in the window: espeak-ng, opened the first time a text is to be said
// (dlopen), so that a window that never speaks neither maps the library nor reads its voice
// data. Where espeak-ng is missing or will not start, nothing is said.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace talmiro {

class SpeechVoice {
public:
    SpeechVoice() = default;
    ~SpeechVoice();
    SpeechVoice(const SpeechVoice&) = delete;
    SpeechVoice& operator=(const SpeechVoice&) = delete;

    // `text` (UTF-8) said in English, as 16-bit mono samples at `sample_rate_hz`; empty where
    // espeak-ng cannot be had.
    std::vector<std::int16_t> samples(std::string_view text, int sample_rate_hz);

    // Whether espeak-ng has been opened (only the first text opens it).
    bool opened() const { return library_ != nullptr; }

private:
    bool open();

    void* library_ = nullptr;
    bool failed_ = false;
    int synthRate_hz_ = 0;
};

// Samples at `from_hz` brought to `to_hz`, by linear interpolation.
std::vector<std::int16_t> resampled(const std::vector<std::int16_t>& samples, int from_hz,
                                    int to_hz);

}  // namespace talmiro
