/*
 * Keeps a copy of the plane as last shown, finds the rows that changed and scales just those into
 * a 32-bit buffer. ShownPlane::take must run before PictureScaler::draw, because draw reads the
 * copy and not the screen. The row span from take goes to draw as it is, and to targetRows for the
 * matching window rows. take notices changes in the plane alone, so after a change of size or
 * place the caller has to draw all rows and fill the margins again.
 */
#include "platform/window/picture_scaling.h"

#include <algorithm>
#include <cstring>

namespace talmiro {

// Grows to the one span that covers both, rows in between included: [2,3) and [9,10) give [2,10).
// Empty spans are left out, since their bounds would stretch the result.
void RowSpan::add(RowSpan other) {
    if (other.empty()) {
        return;
    }
    if (empty()) {
        *this = other;
        return;
    }
    first = std::min(first, other.first);
    end = std::max(end, other.end);
}

RowSpan ShownPlane::take(const Screen& screen) {
    std::array<std::uint8_t, kPlaneWidth> row{};
    RowSpan changed;
    for (int y = 0; y < kPlaneHeight; ++y) {
        const std::uint8_t* source = screen.pixels.data() + y * kPlaneWidth;
        std::copy(source, source + kPlaneWidth, row.begin());
        // markRow and markColumn count cells from 1, and row 0 means no mark. The mark swaps
        // colours 0 with 3 and 1 with 2, on the copied row, so the screen stays untouched and a
        // moved mark shows up as a changed row.
        if (screen.markRow != 0 && y / kCellSize == screen.markRow - 1) {
            const int x0 = (screen.markColumn - 1) * kCellSize;
            for (int x = std::max(x0, 0); x < std::min(x0 + kCellSize, kPlaneWidth); ++x) {
                row[x] = static_cast<std::uint8_t>(3 - row[x]);
            }
        }
        std::uint8_t* shown = pixels_.data() + y * kPlaneWidth;
        // The copy starts as zeros, so without valid_ an all-zero row would pass for already drawn
        // the first time.
        if (!valid_ || std::memcmp(shown, row.data(), kPlaneWidth) != 0) {
            std::memcpy(shown, row.data(), kPlaneWidth);
            changed.add({y, y + 1});
        }
    }
    valid_ = true;
    return changed;
}

PictureScaler::PictureScaler(PictureRect place) : place_(place) {
    // Wider pictures than the table holds are cut off at its end rather than overrun it.
    place_.width = std::min<int>(place_.width, columnSource_.size());
    // At a width of 960, columns 0 to 2 show plane column 0 and column 3 shows plane column 1. A
    // width of 0 skips the loop and with it the division.
    for (int x = 0; x < place_.width; ++x) {
        columnSource_[x] =
            static_cast<std::uint16_t>(static_cast<long long>(x) * kPlaneWidth / place_.width);
    }
}

// Target row y of the picture shows plane row y * 200 / height (rounded down); so plane row r
// begins at the first y with y * 200 >= r * height.
int PictureScaler::firstTargetRow(int planeRow) const {
    // Adding kPlaneHeight - 1 rounds the division up. At a height of 720, plane rows 0 to 3 begin
    // at 0, 4, 8 and 11, so the blocks are 4 or 3 rows tall.
    return static_cast<int>((static_cast<long long>(planeRow) * place_.height + kPlaneHeight - 1) /
                            kPlaneHeight);
}

RowSpan PictureScaler::targetRows(RowSpan planeRows) const {
    if (planeRows.empty() || place_.height <= 0) {
        return {};
    }
    // The end is where the next plane row begins, so neighbouring spans meet without gap or
    // overlap.
    return {place_.y + firstTargetRow(planeRows.first), place_.y + firstTargetRow(planeRows.end)};
}

void PictureScaler::draw(const ShownPlane& plane, RowSpan planeRows,
                         const std::array<std::uint32_t, 4>& colours,
                         const PixelTarget& target) const {
    const int width = std::min(place_.width, target.width - place_.x);
    // A picture reaching past the right or bottom edge is clipped, but a negative offset would put
    // the first pixel before the row or the buffer, so nothing is drawn then.
    if (width <= 0 || place_.x < 0 || place_.y < 0) {
        return;
    }
    const int first = std::max(planeRows.first, 0);
    const int end = std::min(planeRows.end, kPlaneHeight);
    for (int planeRow = first; planeRow < end; ++planeRow) {
        const int y0 = place_.y + firstTargetRow(planeRow);
        const int y1 = std::min(place_.y + firstTargetRow(planeRow + 1), target.height);
        // In a picture lower than the plane, some plane rows get no target row at all.
        if (y0 >= y1) {
            continue;
        }
        // One row is scaled; the other target rows of the same plane row are copies of it.
        const std::uint8_t* source = plane.row(planeRow);
        std::uint32_t* line =
            target.pixels + static_cast<std::ptrdiff_t>(y0) * target.pitch + place_.x;
        for (int x = 0; x < width; ++x) {
            // The mask keeps the index within the four colours whatever the plane byte holds.
            line[x] = colours[source[columnSource_[x]] & 3];
        }
        for (int y = y0 + 1; y < y1; ++y) {
            std::memcpy(target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch + place_.x,
                        line, width * sizeof(std::uint32_t));
        }
    }
}

void fillMargins(const PixelTarget& target, const PictureRect& place, std::uint32_t value) {
    const int top = std::clamp(place.y, 0, target.height);
    // Using `top` as the lower bound, and `left` below, keeps the fill ranges in order even when
    // the place lies partly or wholly outside the target.
    const int bottom = std::clamp(place.y + place.height, top, target.height);
    const int left = std::clamp(place.x, 0, target.width);
    const int right = std::clamp(place.x + place.width, left, target.width);
    for (int y = 0; y < target.height; ++y) {
        std::uint32_t* line = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
        if (y < top || y >= bottom) {
            std::fill(line, line + target.width, value);
        } else {
            std::fill(line, line + left, value);
            std::fill(line + right, line + target.width, value);
        }
    }
}

}  // namespace talmiro
