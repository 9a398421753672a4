// The plane scaled into window pixels in our own code: crisp blocks in the 4:3 place, and a
// redraw of only the changed rows leaving exactly the picture a whole redraw gives.
#include "platform/window/picture_scaling.h"

#include <gtest/gtest.h>

#include <vector>

namespace talmiro {
namespace {

// Each of the four values a plane pixel can hold gets its own window value, so a wrong window
// pixel also tells which plane value was drawn there.
constexpr std::array<std::uint32_t, 4> kColours = {10, 11, 12, 13};
// Not one of kColours, so a window pixel that nothing has drawn can't pass for a drawn one.
constexpr std::uint32_t kUntouched = 99;

struct Window {
    int width, height;
    std::vector<std::uint32_t> pixels;
    Window(int w, int h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, kUntouched) {}
    // Points into the vector, so it is good only while this Window lives. The width comes again as
    // the last value because the rows lie without padding.
    PixelTarget target() { return {pixels.data(), width, height, width}; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Screen patterned(int seed) {
    Screen screen;
    for (int y = 0; y < kPlaneHeight; ++y) {
        for (int x = 0; x < kPlaneWidth; ++x) {
            // Neighbours in a row or a column always differ, since 7 and 3 both leave 3 modulo 4:
            // with seed 0, (0,0) is 0 and (1,0) and (0,1) are 3. Sampling one column or row off
            // therefore shows.
            screen.pixels[y * kPlaneWidth + x] =
                static_cast<std::uint8_t>((x * 7 + y * 3 + seed) % 4);
        }
    }
    return screen;
}

TEST(PictureScaling, EveryWindowPixelShowsThePlanePixelUnderIt) {
    for (auto [w, h] : {std::pair{960, 720}, {1920, 1080}, {1001, 751}, {3840, 2160}, {333, 250}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        Window window(w, h);
        ShownPlane plane;
        const Screen screen = patterned(0);
        ASSERT_EQ(plane.take(screen).first, 0);
        const PictureScaler scaler(picturePlacement(w, h));
        fillMargins(window.target(), scaler.place(), kColours[ColourBackground]);
        scaler.draw(plane, {0, kPlaneHeight}, kColours, window.target());
        const PictureRect& p = scaler.place();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool inside = x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
                // The division rounds down: in a picture 960 wide, x 0 to 2 give column 0 and x 3
                // gives column 1. At 1001 wide, column 0 is four pixels wide, as 3 * 320 / 1001 is
                // still 0.
                const std::uint32_t expected =
                    inside
                        ? kColours[screen.pixel(static_cast<long long>(x - p.x) * 320 / p.width,
                                                static_cast<long long>(y - p.y) * 200 / p.height)]
                        : kColours[ColourBackground];
                ASSERT_EQ(window.at(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(PictureScaling, RedrawingOnlyTheChangedRowsGivesTheWholePicture) {
    for (auto [w, h] : {std::pair{960, 720}, {1366, 768}, {1001, 751}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const PictureScaler scaler(picturePlacement(w, h));
        Window partly(w, h);
        ShownPlane plane;
        plane.take(patterned(0));
        scaler.draw(plane, {0, kPlaneHeight}, kColours, partly.target());

        // Changes in the first, a middle and the last rows, and the line-input mark.
        Screen next = patterned(0);
        // 3 - v never equals v, so each of these three pixels surely changes.
        next.pixels[0] = 3 - next.pixels[0];
        next.pixels[77 * kPlaneWidth + 5] = 3 - next.pixels[77 * kPlaneWidth + 5];
        next.pixels[199 * kPlaneWidth + 319] = 3 - next.pixels[199 * kPlaneWidth + 319];
        next.markRow = 13;
        next.markColumn = 40;
        const RowSpan changed = plane.take(next);
        EXPECT_EQ(changed.first, 0);
        EXPECT_EQ(changed.end, kPlaneHeight);
        // Only the mark moves: its cell's eight rows.
        Screen moved = next;
        // The old and the new mark share text row 13, counted from 1, so both cells lie in plane
        // rows (13 - 1) * 8 = 96 to 103.
        moved.markColumn = 3;
        const RowSpan markRows = plane.take(moved);
        EXPECT_EQ(markRows.first, 96);
        EXPECT_EQ(markRows.end, 104);
        EXPECT_TRUE(plane.take(moved).empty());

        // plane already holds the moved mark. A second plane is led through the same two screens,
        // so that each span is drawn from the screen it was reported for.
        ShownPlane fresh;
        fresh.take(next);
        scaler.draw(fresh, changed, kColours, partly.target());
        fresh.take(moved);
        scaler.draw(fresh, markRows, kColours, partly.target());
        const RowSpan rows = scaler.targetRows(markRows);
        // The first window row showing plane row 96, rounded up: for a height of 720, 96 * 720 /
        // 200 = 345.6 gives 346.
        EXPECT_EQ(rows.first, scaler.place().y + (96 * scaler.place().height + 199) / 200);

        Window whole(w, h);
        ShownPlane once;
        once.take(moved);
        scaler.draw(once, {0, kPlaneHeight}, kColours, whole.target());
        // Neither window had its margins filled, so a draw that spills into them in only one
        // window shows here too.
        EXPECT_EQ(partly.pixels, whole.pixels);
    }
}

}  // namespace
}  // namespace talmiro
