// Where the 320x200 plane goes in the window, and the colours it is shown in.
//
// The picture is 4:3, as on the monitors it was drawn for, so each plane pixel is 1.2 times as
// tall as it is wide. It is as large as the window allows and centred; the margins show the
// background colour.
#pragma once

#include <array>
#include <cstdint>

namespace talmiro {

struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

PictureRect picturePlacement(int outputWidth, int outputHeight);

// 0xRRGGBB of colour numbers 0..3: blue, cyan, magenta, light grey.
inline constexpr std::array<std::uint32_t, 4> kPaletteRgb = {0x0000AA, 0x00AAAA, 0xAA00AA,
                                                             0xAAAAAA};

}  // namespace talmiro
