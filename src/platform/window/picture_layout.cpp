/*
 * Fits a 4:3 rectangle into a given area with integer arithmetic. windowArea applies the same fit
 * to a monitor, caps the result at the windowed size and moves it to the monitor's place on the
 * desktop.
 */
#include "platform/window/picture_layout.h"

#include <algorithm>

namespace talmiro {

// Negative sizes count as 0 and give an empty rectangle. The products are taken in long long so
// that large sizes do not overflow.
PictureRect picturePlacement(int outputWidth, int outputHeight) {
    const int w = std::max(outputWidth, 0);
    const int h = std::max(outputHeight, 0);
    PictureRect rect;
    // Rounded to the nearest pixel so that a 4:3 window is filled exactly.
    if (static_cast<long long>(w) * 3 <= static_cast<long long>(h) * 4) {
        rect.width = w;
        rect.height = static_cast<int>((static_cast<long long>(w) * 3 + 2) / 4);
    } else {
        rect.height = h;
        rect.width = static_cast<int>((static_cast<long long>(h) * 4 + 1) / 3);
    }
    rect.width = std::min(rect.width, w);
    rect.height = std::min(rect.height, h);
    rect.x = (w - rect.width) / 2;
    rect.y = (h - rect.height) / 2;
    return rect;
}

std::optional<PictureRect> windowArea(const std::vector<PictureRect>& monitors, int monitor,
                                      bool fullScreen) {
    if (monitor < 1 || monitor > static_cast<int>(monitors.size())) {
        return std::nullopt;
    }
    const PictureRect& bounds = monitors[monitor - 1];
    if (fullScreen) {
        return bounds;
    }
    PictureRect area = picturePlacement(bounds.width, bounds.height);
    // On a 1920x1080 monitor the fit gives 1440x1080, which is cut to 960x720 and then centred 480
    // and 180 pixels in from the monitor's corner.
    if (area.width > kWindowedWidth) {
        area.width = kWindowedWidth;
        area.height = kWindowedHeight;
    }
    // The position from picturePlacement is relative to the monitor and belongs to the uncapped
    // size, so both coordinates are worked out anew.
    area.x = bounds.x + (bounds.width - area.width) / 2;
    area.y = bounds.y + (bounds.height - area.height) / 2;
    return area;
}

}  // namespace talmiro
