/*
 * Plays tones and ready-made samples through an SDL audio device opened on demand. Both play
 * methods go through openDevice, append to the device's queue, unpause it and move tonesEnd_, the
 * estimated end of everything queued, further out. checkAt_ lies kAudioLinger behind that and
 * tells a waiting loop when closeWhenDone has something to do, while finish blocks until the queue
 * has drained. Once opening fails, failed_ stays set and later calls return without sound.
 */
#include "platform/window/window_bell.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/window/tone_synth.h"

namespace talmiro {

namespace {

constexpr int kSampleRate = kBellSampleRate_hz;

}  // namespace

bool WindowBell::openDevice() {
    if (device_ != 0 || failed_) {
        return device_ != 0;
    }
    if (!subsystemStarted_) {
        subsystemStarted_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!subsystemStarted_) {
            failed_ = true;
            return false;
        }
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = nullptr;  // queued
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
        failed_ = true;
        // Gives the audio subsystem back too; failed_ survives close, so no later bell starts it
        // again.
        close();
    }
    return device_ != 0;
}

void WindowBell::close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (subsystemStarted_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted_ = false;
    }
}

void WindowBell::play(int tone_hz, int duration_ms) {
    if (!openDevice()) {
        return;
    }
    const std::vector<std::int16_t> samples = toneSamples(kSampleRate, tone_hz, duration_ms);
    if (SDL_QueueAudio(device_, samples.data(),
                       static_cast<Uint32>(samples.size() * sizeof(std::int16_t))) != 0) {
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
    const auto length = std::chrono::milliseconds(std::max(0, duration_ms) + kToneGap_ms);
    // Sound queued behind other sound starts when that ends: two 200 ms tones at time 0 move the
    // end to 260 and then 520 ms, and checkAt_ to 3520 ms. After a silence the count starts from
    // now.
    tonesEnd_ = std::max(tonesEnd_, Clock::now()) + length;
    checkAt_ = tonesEnd_ + kAudioLinger;
}

void WindowBell::playSamples(const std::vector<std::int16_t>& samples) {
    if (samples.empty() || !openDevice()) {
        return;
    }
    if (SDL_QueueAudio(device_, samples.data(),
                       static_cast<Uint32>(samples.size() * sizeof(std::int16_t))) != 0) {
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
    const auto length =
        std::chrono::microseconds(static_cast<long long>(samples.size()) * 1'000'000 / kSampleRate);
    // The samples bring no gap of their own, so only their length counts: 22050 of them last
    // 500000 microseconds.
    tonesEnd_ =
        std::max(tonesEnd_, Clock::now()) + std::chrono::duration_cast<Clock::duration>(length);
    checkAt_ = tonesEnd_ + kAudioLinger;
}

void WindowBell::finish() {
    if (device_ == 0) {
        return;
    }
    // Bounded, in case a device stops taking samples.
    const Instant limit = std::max(tonesEnd_, Clock::now()) + std::chrono::seconds(2);
    while (SDL_GetQueuedAudioSize(device_) > 0 && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close();
}

void WindowBell::closeWhenDone() {
    if (device_ == 0 || Clock::now() < checkAt_) {
        return;
    }
    if (SDL_GetQueuedAudioSize(device_) == 0) {
        close();
    } else {
        // The queue outlasted the estimate. A checkAt_ left in the past would have the waiting
        // loop wake without pause.
        checkAt_ = Clock::now() + std::chrono::milliseconds(20);
    }
}

std::optional<Instant> WindowBell::checkAt() const {
    if (device_ == 0) {
        return std::nullopt;
    }
    return checkAt_;
}

}  // namespace talmiro
