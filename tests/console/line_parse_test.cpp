/*
 * Two tables of typed lines check how a reply is parsed: each row goes through lineNumber or
 * lineText on its own, and the result depends on that line alone.
 */
#include "console/line_parse.h"

#include <gtest/gtest.h>

namespace talmiro {
namespace {

TEST(LineNumber, ReadsTheNumberAtTheStartOfTheLine) {
    struct Case {
        const char* typed;
        double value;
    };
    // Reading stops at the first character that does not fit, and a line without a number gives 0:
    // &B102 is binary 10, so 2. Prefixed values are 16-bit signed: &HFFFF is 65535 - 65536 = -1,
    // while &H10000 needs a 17th bit and gives 0.
    const Case cases[] = {
        {"", 0},        {"abc", 0},         {",", 0},      {"2", 2},       {" 2 ", 2},
        {"2,5", 2},     {"2.5", 2.5},       {"1.5", 1.5},  {"-1", -1},     {"3x", 3},
        {"1e1", 10},    {"1D2", 100},       {"1d-1", 0.1}, {"+7", 7},      {"\t\n 4", 4},
        {".5", 0.5},    {"5.", 5},          {"-", 0},      {"-.", 0},      {"1e", 1},
        {"1e+", 1},     {"22", 22},         {"&H10", 16},  {"&hff", 255},  {"&O17", 15},
        {"&Q17", 15},   {"&17", 15},        {"&B101", 5},  {"&HFFFF", -1}, {"&H8000", -32768},
        {"&H10000", 0}, {"&H", 0},          {"&", 0},      {"&B102", 2},   {"1e306", 1e306},
        {"1e307", 0},   {"1e-306", 1e-306}, {"1e-307", 0}, {"9e999", 0},   {"0", 0},
        {"-0", 0},      {"007", 7},         {"\"5\"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(lineNumber(c.typed), c.value) << "typed: [" << c.typed << "]";
    }
}

TEST(LineText, ReadsTheTextItemAtTheStartOfTheLine) {
    struct Case {
        const char* typed;
        const char* text;
    };
    // A comma ends the item unless quotes hold it. Leading blanks go but trailing ones stay, and
    // text after a closing quote is dropped.
    const Case cases[] = {
        {" \"A,B\" ", "A,B"}, {"A,B", "A"},     {"\"AB", "AB"}, {"  OPA ", "OPA "},
        {"   ", ""},          {"", ""},         {"G", "G"},     {" G", "G"},
        {"g", "g"},           {"4,x", "4"},     {"1 ", "1 "},   {"\t\nX", "X"},
        {"\"\"", ""},         {"A\"B", "A\"B"}, {",A", ""},     {"\"A\"B", "A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lineText(c.typed), c.text) << "typed: [" << c.typed << "]";
    }
}

}  // namespace
}  // namespace talmiro
