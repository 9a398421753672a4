#include "report/pc_text.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace talmiro::testing
