/*
 * Finds a window by its exact title, searching the X server's window tree depth first, and hashes
 * the pixels of its top left corner, so that a caller sees a change by comparing two numbers. open
 * must succeed before firstCell, which reads through the connection and window that open stored.
 * The destructor closes that connection.
 */
#include "x_cell_reader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace talmiro {

namespace {

Window findWindow(Display* display, Window from, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, from, &name) && name != nullptr) {
        const bool found = title == name;
        XFree(name);
        if (found) {
            return from;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, from, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == 0; ++i) {
            found = findWindow(display, children[i], title);
        }
        XFree(children);
    }
    return found;
}

// The window goes away at the end of the child's run, and reading it then fails; that only ends
// the readings.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

XCellReader::~XCellReader() {
    if (display_ != nullptr) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

bool XCellReader::open(const std::string& title, std::chrono::milliseconds limit) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    display_ = display;
    // Xlib's default handler ends the process on a protocol error. This one is set for the whole
    // process, and also covers a window that vanishes while the tree is searched.
    XSetErrorHandler(ignoreError);
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (window_ == 0 && std::chrono::steady_clock::now() < giveUp) {
        window_ = findWindow(display, DefaultRootWindow(display), title);
        if (window_ == 0) {
            usleep(10000);
        }
    }
    return window_ != 0;
}

unsigned long long XCellReader::firstCell() {
    XImage* image =
        XGetImage(static_cast<Display*>(display_), window_, 0, 0, 24, 24, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0;
    }
    unsigned long long hash = 1469598103934665603ULL;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            // Multiplying after each XOR makes the order of the pixels count, so the same colours
            // in other places normally give another hash.
            hash = (hash ^ XGetPixel(image, x, y)) * 1099511628211ULL;
        }
    }
    XDestroyImage(image);
    return hash;
}

}  // namespace talmiro
