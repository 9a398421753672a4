#include "console/pc_charset.h"

#include <gtest/gtest.h>

namespace talmiro {
namespace {

TEST(PcCharset, CodesShowTheirPcCharacters) {
    struct Case {
        int code;
        char32_t character;
    };
    const Case cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'},
        {0x10, U'\u25BA'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},
        {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'},
        {0xA8, U'\u00BF'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'},
        {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE0, U'\u03B1'},
        {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xEF, U'\u2229'}, {0xF0, U'\u2261'},
        {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pcToUnicode(static_cast<std::uint8_t>(c.code)), c.character) << "code " << c.code;
    }
}

TEST(PcCharset, EveryCharacterLeadsBackToItsCode) {
    for (int code = 1; code < 256; ++code) {
        const auto back = unicodeToPc(pcToUnicode(static_cast<std::uint8_t>(code)));
        ASSERT_TRUE(back.has_value()) << "code " << code;
        EXPECT_EQ(*back, code);
    }
    // Code 0 shows as a blank, and a blank is code 32.
    EXPECT_EQ(unicodeToPc(pcToUnicode(0)), 32);
}

TEST(PcCharset, AsciiKeepsItsCodesControlsIncluded) {
    for (char32_t c = 0; c < 128; ++c) {
        EXPECT_EQ(unicodeToPc(c), static_cast<std::uint8_t>(c))
            << "character " << static_cast<std::uint32_t>(c);
    }
}

TEST(PcCharset, LookAlikesFindTheirShapeAndOthersNone) {
    struct Case {
        char32_t character;
        std::optional<std::uint8_t> code;
    };
    const Case cases[] = {
        {U'\u03B2', 0xE1},          // beta
        {U'\u03BC', 0xE6},          // mu
        {U'\u2126', 0xEA},          // ohm sign
        {U'\u2211', 0xE4},          // n-ary sum
        {U'\u00E9', 0x82},          // e acute
        {U'\u20AC', std::nullopt},  // euro sign
        {U'\u00C0', std::nullopt},  // A grave: the PC set has only the small one
        {U'\u4E00', std::nullopt}, {U'\U0001F600', std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unicodeToPc(c.character), c.code)
            << "character U+" << std::hex << static_cast<std::uint32_t>(c.character);
    }
}

// Worked out from the Unicode characters rather than from a list: a small letter (a..z, or a
// Latin-1 small letter) whose capital the PC set also holds becomes that capital; every other
// code stays.
TEST(PcCharset, CapitalsAreTheSetsOwnCapitalOfEachSmallLetter) {
    int changed = 0;
    for (int code = 0; code < 256; ++code) {
        const char32_t c = pcToUnicode(static_cast<std::uint8_t>(code));
        const bool small =
            (c >= U'a' && c <= U'z') || (c >= U'\u00E0' && c <= U'\u00FE' && c != U'\u00F7');
        const std::optional<std::uint8_t> capital =
            small ? unicodeToPc(c - 0x20) : std::optional<std::uint8_t>();
        const int expected = capital ? *capital : code;
        EXPECT_EQ(pcCapital(static_cast<std::uint8_t>(code)), expected) << "code " << code;
        changed += expected != code;
    }
    EXPECT_EQ(changed, 26 + 8);  // the alphabet and the eight accented pairs
}

}  // namespace
}  // namespace talmiro
