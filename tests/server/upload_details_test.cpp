// The lines a browser's lesson sends after its score file: its start and end time and its
// ending beside its replies, read all or nothing.
#include "server/upload_details.h"

#include <gtest/gtest.h>

namespace talmiro::testing {
namespace {

// Checks both the shape and the range of each field.
TEST(UploadDetails, TimesOfTheRecordsFormOnly) {
    struct Case {
        const char* text;
        bool time;
    };
    // The refused texts mostly spoil one thing each: month 13 or 00, day 32, hour 24, minute 60, a
    // zone of 24 hours, Z or nothing for the zone, a space for the T, a zone without its colon, a
    // trailing space, a two-digit year.
    const Case cases[] = {
        {"2026-12-25T09:15:02+01:00", true},
        {"2026-12-25T23:59:60-09:30", true},  // a leap second, a half-hour zone
        {"1970-01-01T00:00:00+00:00", true},  // a browser whose clock was never set
        {"2026-13-25T09:15:02+01:00", false},
        {"2026-00-25T09:15:02+01:00", false},
        {"2026-12-32T09:15:02+01:00", false},
        {"2026-12-25T24:00:00+01:00", false},
        {"2026-12-25T09:60:02+01:00", false},
        {"2026-12-25T09:15:02+24:00", false},
        {"2026-12-25T09:15:02Z", false},
        {"2026-12-25T09:15:02", false},
        {"2026-12-25 09:15:02+01:00", false},
        {"2026-12-25T09:15:02+0100", false},
        {"2026-12-25T09:15:02+01:00 ", false},
        {"26-12-25T09:15:02+01:00", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isRecordTime(c.text), c.time) << c.text;
    }
}

// Each text must be read without a problem, whatever the order of its lines, and fill the times,
// the ending and the replies independently of each other.
TEST(UploadDetails, TheLessonsLinesAreReadBesideItsReplies) {
    struct Case {
        const char* what;
        std::string text;
        std::string started;
        std::string ended;
        LessonEnding ending;
        std::size_t words;
    };
    // One answered word and one left unanswered, with an empty class and -1 for the time. The
    // affix replies 2,1 of the first are what the loop looks for below.
    const std::string words =
        "word: 1; affix: 2,1; class: 3; finished: yes; go on ms: 15230\n"
        "word: 2; affix: 0; class: ; finished: no; go on ms: -1\n";
    // The second case mixes line ends, since the word lines keep their bare LF between CR LF ones.
    // In the last three, a missing ending, an ending not known and a key not known all give
    // Unknown and empty times, yet both replies are still read.
    const Case cases[] = {
        {"finished",
         "started: 2026-12-25T09:15:02+01:00\nended: 2026-12-25T09:41:55+01:00\n"
         "ending: finished\n" +
             words,
         "2026-12-25T09:15:02+01:00", "2026-12-25T09:41:55+01:00", LessonEnding::Finished, 2},
        {"F10, lines in another order, CR LF",
         "ending: hotkey\r\n" + words +
             "ended: 2026-12-25T09:20:00-05:00\r\n"
             "started: 2026-12-25T09:15:02-05:00\r\n",
         "2026-12-25T09:15:02-05:00", "2026-12-25T09:20:00-05:00", LessonEnding::Hotkey, 2},
        {"a closed page before its first word",
         "started: 2026-12-25T09:15:02+01:00\n"
         "ended: 2026-12-25T09:16:00+01:00\n"
         "ending: page closed\n",
         "2026-12-25T09:15:02+01:00", "2026-12-25T09:16:00+01:00", LessonEnding::PageClosed, 0},
        {"an older page: replies alone", words, "", "", LessonEnding::Unknown, 2},
        {"an ending of a later version", "ending: timed out\n" + words, "", "",
         LessonEnding::Unknown, 2},
        {"a line of a later version", "device: tablet\n" + words, "", "", LessonEnding::Unknown, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for each case, so that an empty time or Unknown cannot be hidden by values
        // from the case before.
        SaveRecord record;
        ASSERT_EQ(readUploadDetails(c.text, record), "");
        EXPECT_EQ(record.startedAt, c.started);
        EXPECT_EQ(record.endedAt, c.ended);
        EXPECT_EQ(record.ending, c.ending);
        // Fatal, because words[0] is read next and must exist.
        ASSERT_EQ(record.words.size(), c.words);
        if (c.words > 0) {
            EXPECT_EQ(record.words[0].affixReplies, (std::vector<std::string>{"2", "1"}));
        }
    }
}

// A text with one bad line must change nothing, even where lines before or after it read well.
TEST(UploadDetails, LinesThatDoNotReadLeaveTheRecordAsItWas) {
    struct Case {
        const char* text;
        const char* problem;
    };
    // Position matters here. In the first case a good reply follows the bad time; in the fifth a
    // good ending comes before the bad reply, and a reader that stored each line as it went would
    // leave Finished behind. The repeated keys likewise carry a readable first value that must not
    // be kept.
    const Case cases[] = {
        {"started: 25/12/2026 09:15\nword: 1; affix: 0; class: ; finished: no; go on ms: -1\n",
         "line 1: \"started\" is not a time"},
        {"ended:\n", "line 1: \"ended\" is not a time"},
        {"started: 2026-12-25T09:15:02+01:00\nstarted: 2026-12-25T09:15:03+01:00\n",
         "line 2: \"started\" is given twice"},
        {"ending: hotkey\nending: finished\n", "line 2: \"ending\" is given twice"},
        {"ending: finished\nword: one; affix: 1\n", "line 2: "},
        {"ending finished\n", "line 1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SaveRecord record;
        // Set beforehand to show that the record is left alone, not replaced by an empty one.
        record.display = "browser";
        const std::string problem = readUploadDetails(c.text, record);
        // Cutting the problem to the expected length compares beginnings; an empty problem,
        // meaning the text was accepted, stays empty and fails.
        EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << problem;
        EXPECT_TRUE(record.words.empty());
        EXPECT_EQ(record.startedAt, "");
        EXPECT_EQ(record.endedAt, "");
        EXPECT_EQ(record.ending, LessonEnding::Unknown);
        EXPECT_EQ(record.display, "browser");
    }
}

}  // namespace
}  // namespace talmiro::testing
