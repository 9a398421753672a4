#include "program/options.h"

#include <gtest/gtest.h>

namespace talmiro {
namespace {

TEST(Options, WithoutOptionsTheProgramRunsAsDesigned) {
    const ParsedOptions parsed = parseOptions({});
    EXPECT_TRUE(parsed.error.empty());
    EXPECT_EQ(parsed.options.pause_unit_us, 50);
    EXPECT_FALSE(parsed.options.credit.has_value());
    EXPECT_EQ(parsed.options.display, DisplayChoice::Automatic);
    EXPECT_FALSE(parsed.options.windowed);
    EXPECT_EQ(parsed.options.monitor, 1);
    EXPECT_FALSE(parsed.options.capitals);
}

TEST(Options, GoodValues) {
    const ParsedOptions parsed =
        parseOptions({"--pause-unit=0", "--credit=ROOM 12", "--display=terminal", "--windowed",
                      "--help", "--monitor=2", "--capitals"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_EQ(parsed.options.pause_unit_us, 0);
    EXPECT_EQ(parsed.options.credit, "ROOM 12");
    EXPECT_EQ(parsed.options.display, DisplayChoice::Terminal);
    EXPECT_TRUE(parsed.options.windowed);
    EXPECT_TRUE(parsed.options.help);
    EXPECT_EQ(parsed.options.monitor, 2);
    EXPECT_TRUE(parsed.options.capitals);
    EXPECT_EQ(parseOptions({"--display=window"}).options.display, DisplayChoice::Window);
    EXPECT_EQ(parseOptions({"--credit="}).options.credit, "");
    EXPECT_FALSE(parseOptions({}).options.scores.has_value());
    EXPECT_EQ(parseOptions({"--scores=/srv/class 7B"}).options.scores, "/srv/class 7B");
}

TEST(Options, BadValuesGiveOneClearLine) {
    for (const char* bad :
         {"--pause-unit=", "--pause-unit=-1", "--pause-unit=5x", "--pause-unit=2000000",
          "--display=fax", "--scores=", "--frobnicate", "talmiro", "-x", "--monitor=",
          "--monitor=0", "--monitor=-1", "--monitor=2x", "--monitor=99999999999",
          "--capitals=yes"}) {
        const ParsedOptions parsed = parseOptions({bad});
        EXPECT_FALSE(parsed.error.empty()) << bad;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << bad;
        EXPECT_EQ(parsed.error.rfind("talmiro: ", 0), 0u) << bad;
    }
}

}  // namespace
}  // namespace talmiro
