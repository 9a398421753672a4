// Reads a window's first text cell back from the X server, for probes that time what the
// window shows from outside. Xlib's names stay out of this header: they clash with the
// program's own (KeyPress).
#pragma once

#include <chrono>
#include <string>

namespace talmiro {

class XCellReader {
public:
    XCellReader() = default;
    ~XCellReader();
    XCellReader(const XCellReader&) = delete;
    XCellReader& operator=(const XCellReader&) = delete;

    // Connects to $DISPLAY and waits, up to `limit`, for a window of that title.
    bool open(const std::string& title, std::chrono::milliseconds limit);
    // A fingerprint of the 24x24 pixels in the window's top left corner (the first cell of a
    // 960x720 picture); 0 when they cannot be read.
    unsigned long long firstCell();

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace talmiro
