// Destroys a window of another client, as a window manager or a desktop tool may: the window
// goes and its client's connection stays. Used by the lost-display test.
//
// Usage: destroy_window WINDOW-ID  (decimal, or hex with 0x, as xdotool prints it)
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: destroy_window WINDOW-ID\n", stderr);
        return 2;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || window == 0) {
        std::fprintf(stderr, "destroy_window: not a window id: %s\n", argv[1]);
        return 2;
    }
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fputs("destroy_window: cannot open the display\n", stderr);
        return 1;
    }
    XDestroyWindow(display.get(), window);
    // A round trip: the window is gone before this program ends, and a bad id is reported
    // (by Xlib, which then ends the program with status 1).
    XSync(display.get(), False);
    return 0;
}
