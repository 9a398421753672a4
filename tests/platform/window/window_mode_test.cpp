// The switch between full screen and a window, on SDL's offscreen display (one monitor of
// 1024x768 there), which no window manager places.
#include "platform/window/window_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace talmiro {
namespace {

struct OffscreenVideo {
    OffscreenVideo() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    ~OffscreenVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    bool started = false;
};

PictureRect placeOf(SDL_Window* window) {
    PictureRect rect;
    SDL_GetWindowPosition(window, &rect.x, &rect.y);
    SDL_GetWindowSize(window, &rect.width, &rect.height);
    return rect;
}

bool operator==(const PictureRect& a, const PictureRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(WindowMode, FullScreenCoversTheMonitorAndTheWindowComesBackToItsPlace) {
    OffscreenVideo video;
    if (!video.started) {
        GTEST_SKIP() << "SDL has no offscreen display here: " << SDL_GetError();
    }
    const std::vector<PictureRect> monitors = monitorAreas();
    ASSERT_EQ(monitors.size(), 1u);
    const PictureRect place{30, 40, 640, 480};
    std::unique_ptr<SDL_Window, void (*)(SDL_Window*)> window(
        SDL_CreateWindow("mode", place.x, place.y, place.width, place.height, SDL_WINDOW_RESIZABLE),
        SDL_DestroyWindow);
    ASSERT_TRUE(window);
    WindowMode mode;
    mode.toggle(window.get());
    EXPECT_TRUE(SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN);
    EXPECT_TRUE(mode.windowed() == place);  // remembered on the way to full screen
    EXPECT_TRUE(placeOf(window.get()) == monitors[0]);
    mode.toggle(window.get());
    EXPECT_FALSE(SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN);
    EXPECT_TRUE(placeOf(window.get()) == place);
    // Without X there is no other size to learn.
    EXPECT_FALSE(mode.adoptRealSize(window.get()));
}

}  // namespace
}  // namespace talmiro
