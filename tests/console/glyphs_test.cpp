#include "console/glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "console/pc_charset.h"

namespace talmiro {
namespace {

using Glyph = std::array<std::uint8_t, 8>;

Glyph glyphOf(int code) {
    Glyph g{};
    for (int r = 0; r < 8; ++r)
        g[r] = glyphRow(static_cast<std::uint8_t>(code), r);
    return g;
}

bool lit(const Glyph& g, int x, int y) {
    return (g[y] >> (7 - x)) & 1;
}

int litPixels(const Glyph& g) {
    int n = 0;
    for (std::uint8_t row : g)
        n += std::popcount(row);
    return n;
}

int differingPixels(const Glyph& a, const Glyph& b) {
    int n = 0;
    for (int r = 0; r < 8; ++r)
        n += std::popcount(static_cast<unsigned>(a[r] ^ b[r]));
    return n;
}

std::string describe(int code) {
    char text[32];
    std::snprintf(text, sizeof text, "code %d (U+%04X)", code,
                  static_cast<unsigned>(pcToUnicode(static_cast<std::uint8_t>(code))));
    return text;
}

// The sheet for looking at every glyph by eye: 16 x 16 cells with a one-pixel grid between
// them, drawn three times over.
constexpr int kSheetCell = 9, kSheetScale = 3, kSheetSide = (16 * kSheetCell + 1) * kSheetScale;
constexpr std::uint8_t kGridShade = 0x60, kLitShade = 0xFF, kDarkShade = 0x00;

// The top-left screen pixel of glyph pixel (x, y) of `code` on the sheet.
int sheetIndex(int code, int x, int y) {
    const int left = (code % 16) * kSheetCell + 1, top = (code / 16) * kSheetCell + 1;
    return (top + y) * kSheetScale * kSheetSide + (left + x) * kSheetScale;
}

std::vector<std::uint8_t> glyphSheet() {
    std::vector<std::uint8_t> pixels(kSheetSide * kSheetSide, kGridShade);
    for (int code = 0; code < 256; ++code) {
        const Glyph g = glyphOf(code);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                for (int dy = 0; dy < kSheetScale; ++dy) {
                    for (int dx = 0; dx < kSheetScale; ++dx) {
                        pixels[sheetIndex(code, x, y) + dy * kSheetSide + dx] =
                            lit(g, x, y) ? kLitShade : kDarkShade;
                    }
                }
            }
        }
    }
    return pixels;
}

// The sheet is written as a PNG and read back: every code's cell shows the compiled glyph,
// pixel for pixel, and the grid between the cells stays unlit.
TEST(Glyphs, TheSheetShowsEveryCompiledGlyph) {
    const std::filesystem::path sheet =
        std::filesystem::path(testing::TempDir()) / "talmiro_glyph_sheet.png";
    const std::vector<std::uint8_t> drawn = glyphSheet();
    ASSERT_NE(
        stbi_write_png(sheet.string().c_str(), kSheetSide, kSheetSide, 1, drawn.data(), kSheetSide),
        0);
    RecordProperty("sheet", sheet.string());

    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> read(
        stbi_load(sheet.string().c_str(), &width, &height, &channels, 1), stbi_image_free);
    ASSERT_TRUE(read) << stbi_failure_reason();
    ASSERT_EQ(width, kSheetSide);
    ASSERT_EQ(height, kSheetSide);
    const stbi_uc* shown = read.get();
    for (int code = 0; code < 256; ++code) {
        const Glyph g = glyphOf(code);
        Glyph onSheet{};
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Every pixel of the enlarged square, not only its corner.
                bool allLit = true, allDark = true;
                for (int dy = 0; dy < kSheetScale; ++dy) {
                    for (int dx = 0; dx < kSheetScale; ++dx) {
                        const stbi_uc p = shown[sheetIndex(code, x, y) + dy * kSheetSide + dx];
                        allLit = allLit && p == kLitShade;
                        allDark = allDark && p == kDarkShade;
                    }
                }
                ASSERT_TRUE(allLit || allDark) << describe(code) << " pixel " << x << "," << y;
                if (allLit) {
                    onSheet[y] = static_cast<std::uint8_t>(onSheet[y] | (0x80 >> x));
                }
            }
        }
        EXPECT_EQ(onSheet, g) << describe(code);
    }
    for (int i = 0; i < kSheetSide; ++i) {
        // The grid line above and left of every cell row and column.
        for (int line = 0; line <= 16; ++line) {
            const int at = line * kSheetCell * kSheetScale;
            ASSERT_EQ(shown[at * kSheetSide + i], kGridShade) << "row " << at << " at " << i;
            ASSERT_EQ(shown[i * kSheetSide + at], kGridShade) << "column " << at << " at " << i;
        }
    }
}

TEST(Glyphs, OnlyTheBlankCodesAreBlank) {
    for (int code = 0; code < 256; ++code) {
        const bool blank = code == 0 || code == 32 || code == 255;
        EXPECT_EQ(litPixels(glyphOf(code)) == 0, blank) << describe(code);
    }
}

TEST(Glyphs, NoTwoShapesAreAlike) {
    for (int a = 1; a < 255; ++a) {
        for (int b = a + 1; b < 255; ++b) {
            if (a == 32 || b == 32)
                continue;
            EXPECT_NE(glyphOf(a), glyphOf(b)) << describe(a) << " and " << describe(b);
        }
    }
}

TEST(Glyphs, EasilyConfusedCharactersStayApart) {
    // A single pixel of difference is lost on a classroom screen; these need more.
    const std::pair<int, int> pairs[] = {
        {'O', '0'},   {'o', '0'},   {'l', '1'},   {'l', 'I'},   {'1', 'I'},   {'|', 'l'},
        {'8', 'B'},   {'5', 'S'},   {'2', 'Z'},   {'.', ','},   {':', ';'},   {'\'', '`'},
        {'-', 0xC4},  {'=', 0xCD},  {'^', 0x1E},  {0x18, 0x1E}, {0x19, 0x1F}, {0x07, 0xF9},
        {0xF9, 0xFA}, {0xB3, 0xBA}, {0xC4, 0xCD}, {0xDA, 0xC9}, {0xBF, 0xBB}, {0xC0, 0xC8},
        {0xD9, 0xBC}, {0xE0, 0xE1}, {0xE4, 0xEE}, {0xF2, 0xF3}, {'u', 0x81},  {'a', 0x84},
    };
    for (auto [a, b] : pairs) {
        EXPECT_GE(differingPixels(glyphOf(a), glyphOf(b)), 2)
            << describe(a) << " and " << describe(b);
    }
}

// Rows from..to (inclusive) hold every lit pixel of the glyph.
bool onlyInRows(const Glyph& g, int from, int to) {
    for (int r = 0; r < 8; ++r) {
        if ((r < from || r > to) && g[r] != 0)
            return false;
    }
    return litPixels(g) > 0;
}

TEST(Glyphs, ShapesSitWhereTheyBelong) {
    EXPECT_TRUE(onlyInRows(glyphOf('_'), 6, 7));
    EXPECT_TRUE(onlyInRows(glyphOf('^'), 0, 3));
    EXPECT_TRUE(onlyInRows(glyphOf('.'), 4, 7));
    EXPECT_TRUE(onlyInRows(glyphOf('~'), 0, 3));
    EXPECT_EQ(glyphOf(0xDB), Glyph({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(glyphOf(0xDC), Glyph({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(glyphOf(0xDD), Glyph({0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}));
    EXPECT_EQ(glyphOf(0xDE), Glyph({0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}));
    EXPECT_EQ(glyphOf(0xDF), Glyph({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
}

TEST(Glyphs, SymmetricLettersAreDrawnSymmetric) {
    // The skier 'M' and the tree '^' must not lean; the mirror axis is the middle of the
    // columns the letter uses.
    for (int code : std::initializer_list<int>{'M', '^', 'A', 'H', 'O', 'V', 'W', 'X', 'o', 'v',
                                               'w', 'x', 0x1E, 0x1F}) {
        const Glyph g = glyphOf(code);
        int first = 8, last = -1;
        for (int x = 0; x < 8; ++x) {
            for (int y = 0; y < 8; ++y) {
                if (lit(g, x, y)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        for (int y = 0; y < 8; ++y) {
            for (int x = first; x <= last; ++x) {
                EXPECT_EQ(lit(g, x, y), lit(g, first + last - x, y))
                    << describe(code) << " at x " << x << ", y " << y;
            }
        }
    }
}

TEST(Glyphs, BoxLinesMeetTheirNeighboursAtTheCellEdges) {
    // Per side (north, east, south, west): 0 no line, 1 single, 2 double. A line that leaves a
    // cell must cross the edge exactly where the next cell's line comes in.
    struct Case {
        int code;
        const char* sides;
    };
    const Case cases[] = {
        {0xB3, "1010"}, {0xB4, "1011"}, {0xB5, "1012"}, {0xB6, "2021"}, {0xB7, "0021"},
        {0xB8, "0012"}, {0xB9, "2022"}, {0xBA, "2020"}, {0xBB, "0022"}, {0xBC, "2002"},
        {0xBD, "2001"}, {0xBE, "1002"}, {0xBF, "0011"}, {0xC0, "1100"}, {0xC1, "1101"},
        {0xC2, "0111"}, {0xC3, "1110"}, {0xC4, "0101"}, {0xC5, "1111"}, {0xC6, "1210"},
        {0xC7, "2120"}, {0xC8, "2200"}, {0xC9, "0220"}, {0xCA, "2202"}, {0xCB, "0222"},
        {0xCC, "2220"}, {0xCD, "0202"}, {0xCE, "2222"}, {0xCF, "1202"}, {0xD0, "2101"},
        {0xD1, "0212"}, {0xD2, "0121"}, {0xD3, "2100"}, {0xD4, "1200"}, {0xD5, "0210"},
        {0xD6, "0120"}, {0xD7, "2121"}, {0xD8, "1212"}, {0xD9, "1001"}, {0xDA, "0110"},
    };
    // The pixels along an edge, read left to right or top to bottom.
    const std::uint8_t across[] = {0x00, 0x18,
                                   0x66};  // a vertical line crossing a top or bottom edge
    const std::uint8_t along[] = {0x00, 0x08, 0x14};  // a horizontal line crossing a side edge
    for (const Case& c : cases) {
        const Glyph g = glyphOf(c.code);
        auto column = [&g](int x) {
            std::uint8_t bits = 0;
            for (int y = 0; y < 8; ++y)
                bits = static_cast<std::uint8_t>(bits << 1 | lit(g, x, y));
            return bits;
        };
        EXPECT_EQ(g[0], across[c.sides[0] - '0']) << describe(c.code) << " north";
        EXPECT_EQ(column(7), along[c.sides[1] - '0']) << describe(c.code) << " east";
        EXPECT_EQ(g[7], across[c.sides[2] - '0']) << describe(c.code) << " south";
        EXPECT_EQ(column(0), along[c.sides[3] - '0']) << describe(c.code) << " west";
    }
}

}  // namespace
}  // namespace talmiro
