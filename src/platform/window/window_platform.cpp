// The window backend: the plane shown with SDL, keys from SDL's keyboard and text events, the
// bell through SDL's audio queue (window_bell.h).
#include "platform/window/window_platform.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/exit_status.h"
#include "console/wait_policy.h"
#include "platform/display_named.h"
#include "platform/exact_wait.h"
#include "platform/system_time.h"
#include "platform/window/frame_pacer.h"
#include "platform/window/key_translation.h"
#include "platform/window/picture_layout.h"
#include "platform/window/signal_waker.h"
#include "platform/window/spoken_text.h"
#include "platform/window/window_bell.h"
#include "platform/window/window_mode.h"
#include "platform/window/window_picture.h"
#include "platform/window/x11_connection.h"

namespace talmiro {

namespace {

// In the title while F10 waits for the Return of a line input.
constexpr const char* kHotkeyWaitNote = "F10: the teacher's menu follows after Return";

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

// Hints that must be in place before SDL starts its video.
void setHints() {
    // The program has taken the signals over already, SIGHUP included; the window wakes its wait
    // on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The window's surface in plain memory, not a texture of a graphics library: the picture is
    // small and drawn rarely, and the library would cost far more memory and start-up time.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A lesson must not vanish when a notification takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // When no display answers, SDL would fall back to drivers that show nothing, and the
    // program would wait for keys nobody can press. SDL_VIDEODRIVER still chooses any driver.
    // Only the displays named in the environment are tried: asking for one that is not there
    // makes its library complain on standard error.
    std::string drivers;
    if (environmentSet("WAYLAND_DISPLAY")) {
        drivers = "wayland";
    }
    if (environmentSet("DISPLAY") || drivers.empty()) {
        drivers = drivers.empty() ? "x11" : "x11," + drivers;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// The setting that draws the window through SDL's renderer (the graphics card) instead.
bool acceleratedWanted() {
    const char* value = std::getenv("TALMIRO_ACCELERATED");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

class WindowPlatform final : public Platform {
public:
    explicit WindowPlatform(SignalPipe& signals) : signals_(signals) {}
    ~WindowPlatform() override { close(); }

    bool open(const WindowOptions& options, std::string& error);

    void present(const Screen& screen) override;
    bool waitForInput(std::optional<Instant> deadline) override;
    void takeInput(InputSink& sink) override;
    void playTone(int tone_hz, int duration_ms) override;
    void finishTones() override;
    Instant now() override { return Clock::now(); }
    LocalTime localTime() override;
    void close() override;
    bool pictureGoesWithClose() const override { return true; }
    void hotkeyWaitsForLineEnd() override;
    void speak(std::string_view text) override;

private:
    static void connectionLost();
    [[noreturn]] void displayLost();

    void drainEvents();
    void handleEvent(const SDL_Event& event);
    void handleKeyDown(const SDL_KeyboardEvent& key);
    void toggleFullscreen();
    void adoptRealSize();
    void renderIfDue();
    void render();

    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::string title_;
    bool hotkeyNoteShown_ = false;
    std::unique_ptr<WindowPicture> picture_;
    SignalPipe& signals_;
    std::unique_ptr<SignalWaker> waker_;
    bool closed_ = false;
    std::function<void()> displayLostAction_;

    // The plane as last presented, and the rows of it the window does not show yet.
    ShownPlane plane_;
    RowSpan changedRows_;
    bool wholeWanted_ = true;  // the window's content was lost or never drawn
    bool haveFrame_ = false;
    std::uint64_t frameVersion_ = 0;
    int frameMarkRow_ = 0;
    int frameMarkColumn_ = 0;
    FramePacer pacer_;
    bool textInputStarted_ = false;
    Instant lastPump_{};
    WindowMode mode_;

    std::deque<InputEvent> input_;
    SDL_Scancode lastKeyDown_ = SDL_SCANCODE_UNKNOWN;
    std::uint32_t wakeEvent_ = 0;

    WindowBell bell_;
    // Opens espeak-ng at the first word said; words are heard through the bell's device.
    SpeechVoice voice_;
};

// The one window whose connection is watched; the handler Xlib calls knows no object.
WindowPlatform* gWatchedWindow = nullptr;

void WindowPlatform::connectionLost() {
    if (gWatchedWindow) {
        gWatchedWindow->displayLost();
    }
}

void WindowPlatform::displayLost() {
    // SDL's objects went down with the connection, or the window with another client's destroy:
    // freeing them would ask the server again, about a window that is not there.
    closed_ = true;
    (void)window_.release();
    (void)picture_.release();
    if (displayLostAction_) {
        displayLostAction_();
    }
    std::fputs("talmiro: the connection to the display was lost\n", stderr);
    std::fflush(nullptr);
    // Nothing is run at exit: whatever would tidy up the display cannot reach it.
    std::_Exit(exit_status::kDisplayLost);
}

bool WindowPlatform::open(const WindowOptions& options, std::string& error) {
    displayLostAction_ = options.displayLost;
    title_ = options.title;
    useFineTimerSlack();
    setHints();
    if (environmentSet("DISPLAY")) {
        takeX11ErrorsOver();
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("talmiro: cannot open the window: ") + SDL_GetError();
        close();
        return false;
    }
    const std::vector<PictureRect> monitors = monitorAreas();
    const std::optional<PictureRect> area =
        windowArea(monitors, options.monitor, !options.windowed);
    if (!area) {
        error = "talmiro: there is no monitor " + std::to_string(options.monitor) +
                ": the desktop has " + std::to_string(monitors.size());
        close();
        return false;
    }
    mode_ = WindowMode(*windowArea(monitors, options.monitor, false));
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!options.windowed) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    // Made at the size it will have: without a window manager nobody resizes a window made
    // smaller to fill the screen.
    window_.reset(SDL_CreateWindow(options.title.c_str(), area->x, area->y, area->width,
                                   area->height, flags));
    if (!window_) {
        error = std::string("talmiro: cannot open the window: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(window_.get(), kPlaneWidth, kPlaneHeight * 6 / 5);
    if (!acceleratedWanted()) {
        picture_ = makeSurfacePicture(window_.get());
    }
    if (!picture_) {
        picture_ = makeRendererPicture(window_.get(), error);
    }
    if (!picture_) {
        close();
        return false;
    }
    if (!options.windowed) {
        SDL_ShowCursor(SDL_DISABLE);
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_.get())), &mode) ==
            0 &&
        mode.refresh_rate > 0) {
        pacer_.setFrameInterval(std::chrono::microseconds(1'000'000 / mode.refresh_rate));
    }
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver && std::strcmp(driver, "x11") == 0) {
        gWatchedWindow = this;
        onX11ConnectionLost(window_.get(), &WindowPlatform::connectionLost);
        // The server's news that another client destroyed the window ends the run as well,
        // should no request about the window fail first (SDL makes some at once).
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }

    wakeEvent_ = SDL_RegisterEvents(1);
    waker_ = std::make_unique<SignalWaker>(signals_, [type = wakeEvent_] {
        if (type == static_cast<std::uint32_t>(-1)) {
            return;
        }
        SDL_Event event{};
        event.type = type;
        SDL_PushEvent(&event);
    });
    return true;
}

void WindowPlatform::hotkeyWaitsForLineEnd() {
    if (closed_ || hotkeyNoteShown_) {
        return;
    }
    SDL_SetWindowTitle(window_.get(), (title_ + " - " + kHotkeyWaitNote).c_str());
    hotkeyNoteShown_ = true;
}

void WindowPlatform::present(const Screen& screen) {
    if (closed_) {
        return;
    }
    if (hotkeyNoteShown_ && screen.markRow == 0) {
        // The line input is over: the hotkey has acted, or nothing was waiting for it.
        SDL_SetWindowTitle(window_.get(), title_.c_str());
        hotkeyNoteShown_ = false;
    }
    if (!haveFrame_ || screen.version != frameVersion_ || screen.markRow != frameMarkRow_ ||
        screen.markColumn != frameMarkColumn_) {
        const RowSpan changed = plane_.take(screen);
        changedRows_.add(changed);
        haveFrame_ = true;
        frameVersion_ = screen.version;
        frameMarkRow_ = screen.markRow;
        frameMarkColumn_ = screen.markColumn;
        pacer_.presented(!changed.empty());
    }
    renderIfDue();
}

void WindowPlatform::renderIfDue() {
    // Nothing is drawn before the first picture: the window's first frame is the program's.
    if (pacer_.due(Clock::now())) {
        render();
    }
}

void WindowPlatform::render() {
    picture_->show(plane_, changedRows_, wholeWanted_);
    if (!textInputStarted_) {
        // After the first frame, which it would hold up by a millisecond; no key can have
        // come before the window showed anything.
        SDL_StartTextInput();
        textInputStarted_ = true;
    }
    changedRows_ = {};
    wholeWanted_ = false;
    pacer_.drawn(Clock::now());
}

void WindowPlatform::toggleFullscreen() {
    mode_.toggle(window_.get());
    wholeWanted_ = true;
    pacer_.contentLost();
}

void WindowPlatform::adoptRealSize() {
    if (mode_.adoptRealSize(window_.get())) {
        wholeWanted_ = true;
        pacer_.contentLost();
    }
}

void WindowPlatform::handleKeyDown(const SDL_KeyboardEvent& key) {
    lastKeyDown_ = key.keysym.scancode;
    if (isDisplayToggle(key.keysym.sym, key.keysym.mod)) {
        if (!key.repeat) {
            toggleFullscreen();
        }
        return;
    }
    if (auto press = translateKeyDown(key.keysym.sym, key.keysym.scancode, key.keysym.mod)) {
        input_.push_back(InputEvent{false, *press});
    }
}

void WindowPlatform::handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            input_.push_back(InputEvent{true, {}});
            return;
        case SDL_KEYDOWN:
            handleKeyDown(event.key);
            return;
        case SDL_TEXTINPUT: {
            std::vector<KeyPress> presses;
            translateText(event.text.text, pcScanCode(lastKeyDown_),
                          modifierBits(SDL_GetModState()), presses);
            lastKeyDown_ = SDL_SCANCODE_UNKNOWN;
            for (const KeyPress& press : presses) {
                input_.push_back(InputEvent{false, press});
            }
            return;
        }
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                    adoptRealSize();
                    wholeWanted_ = true;
                    pacer_.contentLost();
                    return;
                default:
                    return;
            }
        case SDL_SYSWMEVENT:
            if (watchedX11WindowDestroyed(event)) {
                displayLost();
            }
            return;
        case SDL_RENDER_TARGETS_RESET:
            wholeWanted_ = true;
            pacer_.contentLost();
            return;
        case SDL_RENDER_DEVICE_RESET:
            picture_->deviceReset();
            wholeWanted_ = true;
            pacer_.contentLost();
            return;
        default:
            return;
    }
}

void WindowPlatform::drainEvents() {
    // Asking the display server for news costs tens of microseconds; loops of one-count pauses
    // (the ski game's start wait) ask far more often than any key can come, so the asking is
    // spaced out. A key is seen at most this much later; SDL's own waits always ask.
    constexpr auto kPumpInterval = std::chrono::microseconds(500);
    const Instant now = Clock::now();
    if (now - lastPump_ >= kPumpInterval) {
        SDL_PumpEvents();
        lastPump_ = now;
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handleEvent(event);
    }
    if (signals_.caught() && signals_.take().quit) {
        input_.push_back(InputEvent{true, {}});
    }
}

bool WindowPlatform::waitForInput(std::optional<Instant> deadline) {
    if (closed_) {
        return false;
    }
    const Instant began = Clock::now();
    while (true) {
        drainEvents();
        if (!input_.empty()) {
            if (!deadline) {
                pacer_.keyEndedAWait();
            }
            return true;
        }
        if (!deadline && pacer_.waiting()) {
            // Waiting for a key: nothing more comes to draw first.
            render();
        }
        renderIfDue();
        bell_.closeWhenDone();
        const Instant now = Clock::now();
        if (deadline && now >= *deadline) {
            return false;
        }
        // Wake for the deadline, a drawing held back to the frame rate, or the end of a bell.
        std::optional<Instant> ownWake;
        auto wakeBy = [&ownWake](Instant at) { ownWake = ownWake ? std::min(*ownWake, at) : at; };
        if (const std::optional<Instant> frame = pacer_.wakeAt()) {
            wakeBy(*frame);
        }
        if (const std::optional<Instant> check = bell_.checkAt()) {
            wakeBy(*check);
        }
        const WaitStep step =
            nextWaitStep(InputWait::WholeMilliseconds, WaitState{began, now, deadline, ownWake});
        SDL_Event event;
        int got = 0;
        switch (step.kind) {
            case WaitStep::Kind::UntilInput:
                got = SDL_WaitEvent(&event);
                break;
            case WaitStep::Kind::InputUntil:
                got = SDL_WaitEventTimeout(&event, step.timeout_ms);
                break;
            case WaitStep::Kind::Sleep:
                sleepUntil(step.until);
                break;
            case WaitStep::Kind::Spin:
                spinUntil(step.until);
                break;
            case WaitStep::Kind::Done:  // a wake-up of the window's own is due
            case WaitStep::Kind::LetInputIn:
                break;
        }
        if (got) {
            handleEvent(event);
        }
    }
}

void WindowPlatform::takeInput(InputSink& sink) {
    if (closed_) {
        return;
    }
    drainEvents();
    deliverInput(input_, sink);
}

void WindowPlatform::playTone(int tone_hz, int duration_ms) {
    if (!closed_) {
        bell_.play(tone_hz, duration_ms);
    }
}

void WindowPlatform::speak(std::string_view text) {
    if (!closed_) {
        bell_.playSamples(voice_.samples(text, kBellSampleRate_hz));
    }
}

void WindowPlatform::finishTones() {
    bell_.finish();
}

LocalTime WindowPlatform::localTime() {
    return systemLocalTime();
}

void WindowPlatform::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    // No wake-up is sent once the helper thread has stopped; one already sent may still reach
    // the server after the window is gone, and its error is read when SDL closes its
    // connections.
    waker_.reset();
    const bool watched = gWatchedWindow == this;
    if (watched) {
        windowGoingAway();
    }
    bell_.close();
    picture_.reset();
    window_.reset();
    SDL_Quit();
    if (watched) {
        stopWatchingX11Connection();
        gWatchedWindow = nullptr;
    }
}

}  // namespace

bool windowDisplayAvailable() {
    if (!graphicalDisplayNamed()) {
        return false;
    }
    setHints();
    if (environmentSet("DISPLAY")) {
        takeX11ErrorsOver();
    }
    // Left running when it works: the window opens on it next, and close() ends it. A quit
    // signal while SDL connects to the display would make the connection fail; it is taken
    // once the connection is made.
    const SignalsHeld held;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

std::unique_ptr<Platform> makeWindowPlatform(const WindowOptions& options, SignalPipe& signals,
                                             std::string& error) {
    auto platform = std::make_unique<WindowPlatform>(signals);
    // The same for the connections the window makes while it opens.
    const SignalsHeld held;
    if (!platform->open(options, error)) {
        return nullptr;
    }
    return platform;
}

}  // namespace talmiro
