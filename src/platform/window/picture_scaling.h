// The plane scaled into a window's pixels in our own code: each plane pixel becomes a block of
// whole window pixels (nearest neighbour, so the picture stays crisp), and only the rows that
// changed since the last drawing are scaled again.
#pragma once

#include <array>
#include <cstdint>

#include "console/screen.h"
#include "platform/window/picture_layout.h"

namespace talmiro {

// A run of rows, [first, end).
struct RowSpan {
    int first = 0;
    int end = 0;
    bool empty() const { return first >= end; }
    void add(RowSpan other);
};

// The plane as it was last drawn: colour numbers with the line-input mark applied.
class ShownPlane {
public:
    // Takes the screen's picture and returns the plane rows that differ from the last one taken
    // (all of them the first time).
    RowSpan take(const Screen& screen);
    const std::uint8_t* row(int y) const { return pixels_.data() + y * kPlaneWidth; }

private:
    std::array<std::uint8_t, kPlaneWidth * kPlaneHeight> pixels_{};
    bool valid_ = false;
};

// A 32-bit pixel buffer: `pitch` is in pixels.
struct PixelTarget {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// Where each plane row and column lands in a picture of the given size.
class PictureScaler {
public:
    PictureScaler() = default;
    explicit PictureScaler(PictureRect place);

    const PictureRect& place() const { return place_; }
    // The target rows that show plane rows [span.first, span.end), picture offset included.
    RowSpan targetRows(RowSpan planeRows) const;
    // Draws plane rows `planeRows` into the picture's place in `target`, in `colours` (the target's
    // pixel values of colour numbers 0..3).
    void draw(const ShownPlane& plane, RowSpan planeRows,
              const std::array<std::uint32_t, 4>& colours, const PixelTarget& target) const;

private:
    int firstTargetRow(int planeRow) const;

    PictureRect place_;
    // For each target column of the picture, the plane column it shows.
    std::array<std::uint16_t, 16384> columnSource_{};
};

// Fills what lies outside `place` in `target` with one value.
void fillMargins(const PixelTarget& target, const PictureRect& place, std::uint32_t value);

}  // namespace talmiro
