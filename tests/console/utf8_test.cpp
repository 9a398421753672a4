#include "console/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace talmiro {
namespace {

using Status = Utf8Step::Status;

TEST(Utf8, WellFormedCharactersAtTheEdgesOfEachLengthReadAndWritten) {
    struct Case {
        std::string bytes;
        char32_t character;
    };
    const Case cases[] = {
        {"A", U'A'},
        {"\x7f", 0x7F},
        {"\xc2\x80", 0x80},
        {"\xdf\xbf", 0x7FF},
        {"\xe0\xa0\x80", 0x800},
        {"\xed\x9f\xbf", 0xD7FF},
        {"\xee\x80\x80", 0xE000},
        {"\xef\xbf\xbf", 0xFFFF},
        {"\xf0\x90\x80\x80", 0x10000},
        {"\xf4\x8f\xbf\xbf", 0x10FFFF},
    };
    for (const Case& c : cases) {
        const Utf8Step step = decodeUtf8(c.bytes + "z");  // what follows is not read
        EXPECT_EQ(step.status, Status::Character)
            << std::hex << static_cast<std::uint32_t>(c.character);
        EXPECT_EQ(step.length, c.bytes.size())
            << std::hex << static_cast<std::uint32_t>(c.character);
        EXPECT_EQ(static_cast<std::uint32_t>(step.character),
                  static_cast<std::uint32_t>(c.character))
            << std::hex << static_cast<std::uint32_t>(c.character);
        // Written back, each gives the same bytes.
        std::string written = "z";
        appendUtf8(written, c.character);
        EXPECT_EQ(written, "z" + c.bytes) << std::hex << static_cast<std::uint32_t>(c.character);
    }
}

TEST(Utf8, MalformedBytesAreInvalidAtTheFirstByteThatRulesThemOut) {
    // Each of these is invalid already with the bytes given, so a reader never waits for more.
    const char* const cases[] = {
        "\x80",      // a continuation byte alone
        "\xbf",      //
        "\xc0\x80",  // over-long two-byte forms
        "\xc1\xbf",  //
        "\xe0\x80",  // over-long three-byte form, known at its second byte
        "\xe0\x9f",  //
        "\xed\xa0",  // a surrogate
        "\xed\xbf",  //
        "\xf0\x80",  // over-long four-byte form
        "\xf4\x90",  // past U+10FFFF
        "\xf5",      // lead bytes no character has
        "\xff",      //
        "\xc3"
        "A",  // a lead byte followed by no continuation
        "\xe2\x82"
        "A",  // cut short by another character
    };
    for (const char* bytes : cases) {
        const Utf8Step step = decodeUtf8(bytes);
        EXPECT_EQ(step.status, Status::Invalid) << std::string(bytes).size();
        EXPECT_EQ(step.length, 1u);
    }
}

TEST(Utf8, AGoodBeginningWithoutItsEndIsIncomplete) {
    for (const char* bytes : {"\xc3", "\xe2", "\xe2\x82", "\xf0\x9f", "\xf0\x9f\x98"}) {
        EXPECT_EQ(decodeUtf8(bytes).status, Status::Incomplete) << std::string(bytes).size();
    }
}

}  // namespace
}  // namespace talmiro
