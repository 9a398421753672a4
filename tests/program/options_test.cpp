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
          "--display=fax", "--scores=", "--frobnicate", "talmiro", "-x",
          "--monitor=", "--monitor=0", "--monitor=-1", "--monitor=2x", "--monitor=99999999999",
          "--capitals=yes", "--speech", "--speech=", "--speech=no"}) {
        const ParsedOptions parsed = parseOptions({bad});
        EXPECT_FALSE(parsed.error.empty()) << bad;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << bad;
        EXPECT_EQ(parsed.error.rfind("talmiro: ", 0), 0u) << bad;
    }
}

TEST(Options, TheCreditIsOneRowOfShowableCharacters) {
    struct Case {
        std::string argument;
        std::optional<std::string> credit;  // nullopt: refused
    };
    const Case cases[] = {
        {"--credit=" + std::string(40, 'C'), std::string(40, 'C')},
        // 34 characters do not fit after column 8 and move to the next row, as any text does.
        {"--credit=" + std::string(34, 'C'), std::string(34, 'C')},
        {"--credit=" + std::string(41, 'C'), std::nullopt},
        // Characters, not bytes, count; they become the PC codes the screen shows.
        {"--credit=CAF\xc3\x89 " + std::string(35, 'C'), "CAF\x90 " + std::string(35, 'C')},
        {"--credit=LINE ONE\fX", std::nullopt},
        {"--credit=A\nB", std::nullopt},
        {"--credit=\x1b[2J", std::nullopt},
        {"--credit=TAB\tBED", std::nullopt},
        {"--credit=DEL\x7f", std::nullopt},
        {"--credit=C1 \xc2\x85", std::nullopt},
        {"--credit=BAD \xff UTF-8", std::nullopt},
        {"--credit=EURO \xe2\x82\xac", std::nullopt},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parseOptions({c.argument});
        if (c.credit) {
            EXPECT_EQ(parsed.error, "") << shownValue(c.argument);
            EXPECT_EQ(parsed.options.credit, c.credit) << shownValue(c.argument);
        } else {
            EXPECT_EQ(parsed.error.rfind("talmiro: --credit ", 0), 0u) << shownValue(c.argument);
            EXPECT_EQ(parsed.error.find_first_of("\n\r\f\t\x1b\x7f"), std::string::npos)
                << shownValue(c.argument);
        }
    }
    EXPECT_NE(usageText().find("at\n                             most 40 characters"),
              std::string::npos);
}

// Printable characters whose PC code the console acts on when printing it (a bell, a line
// end, a cleared screen, a cursor move) instead of showing its shape.
TEST(Options, TheCreditRefusesTheCharactersTheScreenActsOn) {
    struct Case {
        const char* character;  // UTF-8
        int pcCode;
        bool refused;
    };
    const Case cases[] = {
        {"\u2022", 7, true},     // bullet: the bell
        {"\u25CB", 9, true},     // white circle: a tab
        {"\u25D9", 10, true},    // inverse white circle: a line end
        {"\u2642", 11, true},    // male sign: the cursor to the top left
        {"\u2640", 12, true},    // female sign: a cleared screen
        {"\u266A", 13, true},    // eighth note: a line end
        {"\u221F", 28, true},    // right angle: the cursor right
        {"\u2194", 29, true},    // left-right arrow: the cursor left
        {"\u25B2", 30, true},    // up triangle: the cursor up
        {"\u25BC", 31, true},    // down triangle: the cursor down
        {"\u263A", 1, false},    // the shapes around them show as they are
        {"\u2660", 6, false},    //
        {"\u25D8", 8, false},    //
        {"\u266B", 14, false},   //
        {"\u2190", 27, false},   //
        {"\u2302", 127, false},  //
    };
    for (const Case& c : cases) {
        const std::string text = std::string("ROOM 12 ") + c.character + " MRS SMITH";
        for (const bool page : {false, true}) {
            SCOPED_TRACE(text + (page ? " (page)" : ""));
            std::string query = "credit=";
            for (const char byte : text) {
                static const char* const kHex = "0123456789ABCDEF";
                const auto b = static_cast<unsigned char>(byte);
                query += {'%', kHex[b >> 4], kHex[b & 15]};
            }
            const ParsedOptions parsed =
                page ? parsePageOptions(query) : parseOptions({"--credit=" + text});
            if (c.refused) {
                EXPECT_EQ(parsed.error, std::string("talmiro: ") + (page ? "credit" : "--credit") +
                                            " must not hold '" + c.character +
                                            "': the screen takes its code (" +
                                            std::to_string(c.pcCode) +
                                            ") as a control, not a character: '" + text + "'");
            } else {
                EXPECT_EQ(parsed.error, "");
                EXPECT_EQ(parsed.options.credit,
                          "ROOM 12 " + std::string(1, static_cast<char>(c.pcCode)) + " MRS SMITH");
            }
        }
    }
}

TEST(Options, ABadValueIsShownWithItsControlCharactersEscaped) {
    const std::pair<const char*, const char*> cases[] = {
        {"--pause-unit=1\n2", "'1\\n2'"},      {"--display=win\rdow", "'win\\rdow'"},
        {"--frob\x1b[2J", "'--frob\\x1B[2J'"}, {"--credit=LINE ONE\fX", "'LINE ONE\\x0CX'"},
        {"--display=a\\b\t", "'a\\\\b\\t'"},
    };
    for (const auto& [argument, shown] : cases) {
        const ParsedOptions parsed = parseOptions({argument});
        EXPECT_NE(parsed.error.find(shown), std::string::npos) << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << shownValue(argument);
    }
}

TEST(PageOptions, TheAddressCarriesTheSameOptions) {
    const ParsedOptions parsed =
        parsePageOptions("?pause-unit=0&credit=ROOM+12%2C+North&class=7B%20north&capitals");
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_EQ(parsed.options.pause_unit_us, 0);
    EXPECT_EQ(parsed.options.credit, "ROOM 12, North");
    EXPECT_EQ(parsed.options.classCode, "7B north");
    EXPECT_TRUE(parsed.options.capitals);
    EXPECT_TRUE(parsePageOptions("?capitals=1").options.capitals);
    EXPECT_FALSE(parsePageOptions("?capitals=1&capitals=0").options.capitals);

    // No query at all, empty pairs, the last of a repeated option, a value holding "=".
    EXPECT_TRUE(parsePageOptions("").error.empty());
    EXPECT_TRUE(parsePageOptions("?").error.empty());
    EXPECT_EQ(parsePageOptions("?pause-unit=7&&pause-unit=9&").options.pause_unit_us, 9);
    EXPECT_EQ(parsePageOptions("credit=A=B").options.credit, "A=B");
    EXPECT_EQ(parsePageOptions("?credit").options.credit, "");
}

// The speech key is on for a lesson of its own; a class's lessons share a room, and have it off
// unless the class server's address turns it on. The address's own word counts wherever it
// stands, and the last one counts.
TEST(PageOptions, SpeechIsOnAloneAndOffInAClassUnlessTheAddressSaysOn) {
    struct Case {
        const char* query;
        bool speech;
    };
    const Case cases[] = {
        {"", true},
        {"?speech=off", false},
        {"?speech=on&speech=off", false},
        {"?class=7B", false},
        {"?class=7B&speech=on", true},
        {"?speech=on&class=7B", true},
        {"?class=7B&speech=off", false},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parsePageOptions(c.query);
        EXPECT_EQ(parsed.error, "") << c.query;
        EXPECT_EQ(parsed.options.speech, c.speech) << c.query;
    }
    EXPECT_TRUE(parseOptions({}).options.speech);
    EXPECT_FALSE(parseOptions({"--speech=off"}).options.speech);
    EXPECT_TRUE(parseOptions({"--speech=off", "--speech=on"}).options.speech);
}

TEST(PageOptions, ABadOneGivesTheLineThePageShows) {
    struct Case {
        const char* query;
        const char* line;
    };
    const Case cases[] = {
        {"?pause-unit=fast",
         "talmiro: pause-unit needs a whole number of microseconds from 0 to 1000000, not "
         "'fast'"},
        {"?pause-unit",
         "talmiro: pause-unit needs a whole number of microseconds from 0 to "
         "1000000, not ''"},
        {"?pause-unit=2000000",
         "talmiro: pause-unit needs a whole number of microseconds from 0 "
         "to 1000000, not '2000000'"},
        // The checks run on the decoded value: "%35" is a 5.
        {"?pause-unit=%35x",
         "talmiro: pause-unit needs a whole number of microseconds from 0 to "
         "1000000, not '5x'"},
        {"?capitals=yes", "talmiro: capitals is on by itself or with 1, off with 0, not 'yes'"},
        {"?speech", "talmiro: speech is on or off, not ''"},
        {"?speech=0", "talmiro: speech is on or off, not '0'"},
        {"?monitor=2", "talmiro: 'monitor' is an option of the installed program only"},
        {"?scores=/tmp", "talmiro: 'scores' is an option of the installed program only"},
        {"?display=window", "talmiro: 'display' is an option of the installed program only"},
        {"?windowed", "talmiro: 'windowed' is an option of the installed program only"},
        {"?help", "talmiro: 'help' is an option of the installed program only"},
        {"?class=", "talmiro: class needs the class's code, as the teacher gave it"},
        {"?class=%20", "talmiro: class needs the class's code, as the teacher gave it"},
        {"?class=+%09+", "talmiro: class needs the class's code, as the teacher gave it"},
        {"?credit=%E2%8", "talmiro: the page's address has a broken option 'credit=%E2%8'"},
        {"?credit=%zz", "talmiro: the page's address has a broken option 'credit=%zz'"},
        // The credit line's checks are the command line's, on the decoded text.
        {"?credit=EURO+%E2%82%AC",
         "talmiro: credit holds a character the screen cannot show: 'EURO \xe2\x82\xac'"},
        {"?credit=A%0CB", "talmiro: credit must not hold control characters: 'A\\x0CB'"},
        {"?credit=%FF", "talmiro: credit must be UTF-8 text, not '\xff'"},
        {"?%=1", "talmiro: the page's address has a broken option '%=1'"},
        {"?words=", "talmiro: words needs the address of a word-list file"},
        {"?words=%20", "talmiro: words needs the address of a word-list file"},
        // The first bad option is the one reported; the good ones before it do not hide it.
        {"?credit=X&pause-unit=-1&capitals=2",
         "talmiro: pause-unit needs a whole number of microseconds from 0 to 1000000, not '-1'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parsePageOptions(c.query).error, c.line) << c.query;
    }
}

TEST(PageOptions, ParametersItDoesNotKnowAreLeftAlone) {
    struct Case {
        const char* query;
        const char* notice;  // empty: none
    };
    const char* const list =
        " (the options are pause-unit, credit, capitals, speech, class and words)";
    const Case cases[] = {
        {"?utm_source=newsletter&utm_medium=email&fbclid=IwAR0", ""},
        {"?colour=red", ""},
        {"?x", ""},
        // Their values are not the page's either: not even a broken one stops the lesson.
        {"?ref=%zz", ""},
        {"?pause_unit=0",
         "talmiro: the page's address has 'pause_unit', which it does not know: "
         "is it pause-unit?"},
        {"?capital",
         "talmiro: the page's address has 'capital', which it does not know: is it "
         "capitals?"},
        {"?Credits=ROOM+4",
         "talmiro: the page's address has 'Credits', which it does not know: "
         "is it credit?"},
        {"?clas=7B",
         "talmiro: the page's address has 'clas', which it does not know: is it "
         "class?"},
        // One line, about the first of them.
        {"?utm_source=x&pause_unit=0&capital",
         "talmiro: the page's address has 'pause_unit', which it does not know: is it "
         "pause-unit?"},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parsePageOptions(c.query);
        EXPECT_EQ(parsed.error, "") << c.query;
        EXPECT_EQ(parsed.notice, *c.notice ? std::string(c.notice) + list : "") << c.query;
    }
    // The options beside them still count.
    const ParsedOptions parsed = parsePageOptions("?utm_source=x&pause-unit=0&pause_unit=9");
    EXPECT_EQ(parsed.options.pause_unit_us, 0);
    EXPECT_EQ(parsePageOptions("?utm_campaign=a&class=7B").options.classCode, "7B");
}

}  // namespace
}  // namespace talmiro
