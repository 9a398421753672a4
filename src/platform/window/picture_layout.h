// Where the window goes on the desktop, where the 320x200 plane goes in the window, and the
// colours it is shown in.
//
// The picture is 4:3, as on the monitors it was drawn for, so each plane pixel is 1.2 times as
// tall as it is wide. It is as large as the window allows and centred; the margins show the
// background colour.
#pragma once

#include <optional>
#include <vector>

#include "platform/palette.h"

namespace talmiro {

struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

PictureRect picturePlacement(int outputWidth, int outputHeight);

// The window's size when it is not full screen: 960x720, or the largest 4:3 size that fits a
// smaller monitor.
inline constexpr int kWindowedWidth = 960;
inline constexpr int kWindowedHeight = 720;

// Where the window goes on the desktop, given the monitors' rectangles in the desktop's order
// and the monitor asked for (1 = the first): the monitor's whole rectangle in full screen (with
// no window manager to make the window full screen, the window itself must cover the monitor),
// else the windowed size centred on it. No value when there is no such monitor.
std::optional<PictureRect> windowArea(const std::vector<PictureRect>& monitors, int monitor,
                                      bool fullScreen);

}  // namespace talmiro
