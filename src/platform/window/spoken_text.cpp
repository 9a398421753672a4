/*
 * Loads espeak-ng at run time, has it speak a text into a sample buffer and converts that to the
 * caller's rate. samples opens the library on first use, and collectSamples gathers the audio
 * while espeak_Synth runs. The library's entry points are held in one global table, which is
 * filled only when every step of opening has succeeded.
 */
#include "platform/window/spoken_text.h"

#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace talmiro {

namespace {

// The calls the program makes, looked up in the library once it is open.
struct EspeakCalls {
    // decltype takes the signatures from the header without linking the program to the library.
    decltype(&espeak_Initialize) initialize = nullptr;
    decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
    decltype(&espeak_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&espeak_Synth) synth = nullptr;
    decltype(&espeak_Synchronize) synchronize = nullptr;
    decltype(&espeak_Terminate) terminate = nullptr;
};

// espeak-ng keeps its state process-wide; the window has one voice.
EspeakCalls g_calls;

// espeak-ng calls this repeatedly with pieces of the audio. user_data is the vector that samples
// passed to espeak_Synth, and each piece is appended to it; a call without samples adds nothing.
int collectSamples(short* wav, int count, espeak_EVENT* events) {
    if (wav != nullptr && count > 0 && events != nullptr && events->user_data != nullptr) {
        auto* out = static_cast<std::vector<std::int16_t>*>(events->user_data);
        out->insert(out->end(), wav, wav + count);
    }
    return 0;  // go on
}

// Function is deduced from the field passed in, so the symbol is cast to that field's own type.
template <typename Function>
bool lookUp(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

SpeechVoice::~SpeechVoice() {
    if (library_ != nullptr) {
        // library_ is set only after a complete open, so the pointer is valid here. The call must
        // precede dlclose, which may unmap its code.
        g_calls.terminate();
        dlclose(library_);
    }
}

bool SpeechVoice::open() {
    // The first attempt settles the matter: later calls return its result and a failed load is not
    // tried again.
    if (library_ != nullptr || failed_) {
        return library_ != nullptr;
    }
    // Assumed failed until the end, so each early return below leaves the failure recorded.
    failed_ = true;
    void* library = dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    EspeakCalls calls;
    if (!lookUp(library, "espeak_Initialize", calls.initialize) ||
        !lookUp(library, "espeak_SetSynthCallback", calls.setSynthCallback) ||
        !lookUp(library, "espeak_SetVoiceByName", calls.setVoiceByName) ||
        !lookUp(library, "espeak_Synth", calls.synth) ||
        !lookUp(library, "espeak_Synchronize", calls.synchronize) ||
        !lookUp(library, "espeak_Terminate", calls.terminate)) {
        dlclose(library);
        return false;
    }
    // Synchronous: the samples come through the callback before espeak_Synth returns, on this
    // thread, and espeak-ng opens no sound device of its own. It must not end the process when
    // its voice data is missing.
    const int rate =
        calls.initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    // espeak_Initialize returns the sample rate, or a negative value on error. It is terminated
    // only if it did start, when just the voice was lacking.
    if (rate <= 0 || calls.setVoiceByName("en") != EE_OK) {
        if (rate > 0) {
            calls.terminate();
        }
        dlclose(library);
        return false;
    }
    calls.setSynthCallback(collectSamples);
    g_calls = calls;
    library_ = library;
    synthRate_hz_ = rate;
    failed_ = false;
    return true;
}

std::vector<std::int16_t> SpeechVoice::samples(std::string_view text, int sample_rate_hz) {
    std::vector<std::int16_t> said;
    if (text.empty() || !open()) {
        return said;
    }
    // A string_view need not end in a zero byte, but espeak-ng reads a C string; the size passed
    // below counts that byte.
    const std::string terminated(text);
    if (g_calls.synth(terminated.c_str(), terminated.size() + 1, 0, POS_CHARACTER, 0,
                      espeakCHARS_UTF8, nullptr, &said) != EE_OK) {
        return {};
    }
    g_calls.synchronize();
    return resampled(said, synthRate_hz_, sample_rate_hz);
}

std::vector<std::int16_t> resampled(const std::vector<std::int16_t>& samples, int from_hz,
                                    int to_hz) {
    if (from_hz == to_hz || samples.empty() || from_hz <= 0 || to_hz <= 0) {
        return samples;
    }
    // 1000 samples from 22050 to 44100 Hz give 2000. The product is taken in long long so that
    // long texts do not overflow it.
    const auto count =
        static_cast<std::size_t>(static_cast<long long>(samples.size()) * to_hz / from_hz);
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // In that example output 3 falls at 1.5 and becomes the mean of samples 1 and 2. Output
        // 1999 falls at 999.5, where `after` is held at 999, so the last sample repeats.
        const double at = static_cast<double>(i) * from_hz / to_hz;
        const auto before = static_cast<std::size_t>(at);
        const std::size_t after = std::min(before + 1, samples.size() - 1);
        const double share = at - static_cast<double>(before);
        // The two weights add up to 1, so the result lies between the two samples and fits 16
        // bits.
        out[i] = static_cast<std::int16_t>(
            std::lround(samples[before] * (1.0 - share) + samples[after] * share));
    }
    return out;
}

}  // namespace talmiro
