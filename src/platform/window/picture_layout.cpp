#include "platform/window/picture_layout.h"

#include <algorithm>

namespace talmiro {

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

}  // namespace talmiro
