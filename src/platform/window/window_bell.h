// The bell's sound through SDL's audio queue. An open device keeps a thread busy even when
// paused, and SDL's sound subsystem watches for new devices ten times a second, so both are
// open only around bells: opened at a bell, closed a while after the last one has played.
// Without a sound device the program runs silently; a device that will not open is not asked
// again at every bell.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/platform.h"

namespace talmiro {

// How long the sound device and SDL's sound subsystem stay open after the last bell: bells
// often come in runs, and a closed subsystem leaves no thread waking while the program waits.
inline constexpr auto kAudioLinger = std::chrono::seconds(3);

// The sound device's rate: what a sound handed to the bell's device must be sampled at.
inline constexpr int kBellSampleRate_hz = 44100;

class WindowBell {
public:
    WindowBell() = default;
    ~WindowBell() { close(); }
    WindowBell(const WindowBell&) = delete;
    WindowBell& operator=(const WindowBell&) = delete;

    // Queues a tone (and the gap after it) and returns at once.
    void play(int tone_hz, int duration_ms);
    // Queues 16-bit mono samples at kBellSampleRate_hz (a word said aloud) after what is queued
    // already, and returns at once.
    void playSamples(const std::vector<std::int16_t>& samples);
    // Blocks until the queued tones have played (at most two seconds more than they last),
    // then closes the device.
    void finish();
    // Closes the device once its queue has played and kAudioLinger has passed since the last
    // bell; called by the window's waits.
    void closeWhenDone();
    // When closeWhenDone wants to look again; none while no device is open.
    std::optional<Instant> checkAt() const;
    bool open() const { return device_ != 0; }
    void close();

private:
    bool openDevice();

    bool failed_ = false;
    bool subsystemStarted_ = false;
    SDL_AudioDeviceID device_ = 0;
    Instant tonesEnd_{};
    Instant checkAt_{};
};

}  // namespace talmiro
