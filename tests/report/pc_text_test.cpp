#include "report/pc_text.h"

#include <gtest/gtest.h>

#include <string>

#include "report/class_page.h"
#include "report/class_results.h"
#include "report/html_text.h"

namespace talmiro::testing {
namespace {

TEST(PcText, NamesReadAsTheProgramWroteThemAndNeverAsControls) {
    EXPECT_EQ(pcTextToUtf8("Zo\x89"), "Zo\xC3\xAB");
    EXPECT_EQ(pcTextToUtf8(std::string("a\0b\x01\x1b\x7f", 6)),
              "a b\xE2\x98\xBA\xE2\x86\x90\xE2\x8C\x82");  // blank, smiley, arrow, house
    EXPECT_EQ(utf8Length("Zo\xC3\xAB \xE2\x98\xBA"), 5u);

    struct Case {
        std::string onDisk;
        std::string shown;
    };
    const Case cases[] = {
        {"!CANNA.KVL", "!CANNA.KVL"},
        {"!AZO\x89.KVL", "!AZO\xC3\xAB.KVL"},              // as the program names it
        {"!AZO\xC3\x8B.KVL", "!AZO\xC3\x8B.KVL"},          // renamed to UTF-8 by a copy
        {"!A\x01.KVL", "!A\xE2\x98\xBA.KVL"},              // a control: the PC's shape
        {"!A\xC2\x85.KVL", "!A\xE2\x94\xAC\xC3\xA0.KVL"},  // a C1 control is no name
        {"!A\xC0\xAF.KVL", "!A\xE2\x94\x94\xC2\xBB.KVL"},  // an over-long form is no UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileNameForDisplay(c.onDisk), c.shown) << c.onDisk;
    }
}

// The page's in-place pieces give what the plain functions give, for every byte and for
// runs of plain text between the characters that need an entity.
TEST(HtmlText, AppendedPiecesEqualThePlainFunctions) {
    std::string everyByte;
    for (int c = 0; c < 256; ++c) {
        everyByte += static_cast<char>(c);
    }
    const std::string texts[] = {
        "", "ANNA", "<b>x", "\"><script>", "a&b'c", everyByte, "Zo\x89 & <" + everyByte + "> tail"};
    for (const std::string& text : texts) {
        std::string page = "lead ";
        appendPcHtml(page, text);
        EXPECT_EQ(page, "lead " + escapeHtml(pcTextToUtf8(text))) << text;
        page = "lead ";
        appendHtml(page, pcTextToUtf8(text));
        EXPECT_EQ(page, "lead " + escapeHtml(pcTextToUtf8(text)));
    }
    EXPECT_EQ(escapeHtml("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");

    struct Number {
        long long n;
        std::string text;
    };
    const Number numbers[] = {{0, "0"},
                              {92, "92"},
                              {-3,
                               "\xE2\x88\x92"
                               "3"},
                              {-9223372036854775807LL - 1,
                               "\xE2\x88\x92"
                               "9223372036854775808"}};
    for (const Number& number : numbers) {
        std::string page;
        appendNumber(page, number.n);
        EXPECT_EQ(page, number.text);
    }
}

// Dates and times as ISO writes them; a number no score file holds still shows as printf
// would write it, not cut or wrapped.
TEST(HtmlText, DatesAndTimesInIsoForm) {
    struct Case {
        SavedAt at;
        std::string date;
        std::string time;
    };
    const Case cases[] = {
        {{2026, 12, 1, 9, 5, 0}, "2026-12-01", "09:05:00"},
        {{999, 1, 31, 23, 59, 59}, "0999-01-31", "23:59:59"},
        {{0, 0, 0, 0, 0, 0}, "0000-00-00", "00:00:00"},
        {{12026, 100, 7, 100, -1, 5}, "12026-100-07", "100:-1:05"},
        {{-1, 1, 1, 0, 0, 0}, "-001-01-01", "00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isoDate(c.at), c.date);
        EXPECT_EQ(isoTime(c.at), c.time);
    }
}

}  // namespace
}  // namespace talmiro::testing
