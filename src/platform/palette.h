// The colours the picture is shown in on every display that shows pixels.
#pragma once

#include <array>
#include <cstdint>

namespace talmiro {

// 0xRRGGBB of colour numbers 0..3: blue, cyan, magenta, light grey.
inline constexpr std::array<std::uint32_t, 4> kPaletteRgb = {0x0000AA, 0x00AAAA, 0xAA00AA,
                                                             0xAAAAAA};

}  // namespace talmiro
