/*
 * Checks parseScoreFile in both directions: bytes that savedBytes makes from a SavedLesson must
 * read back as that lesson, and bytes that are damaged or impossible must be refused with a set
 * reason. A reading converts to true when it holds a record() and to false when it holds a
 * reason(), so each test asserts the conversion before it uses either. The damaged inputs are
 * mostly edits of one good file, which ties them to the exact text the writer produces for it.
 */
#include "records/score_file_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "records/saved_lesson.h"

namespace talmiro::testing {
namespace {

// Every file the writer makes reads back as what was saved.
TEST(ScoreFileReader, ReadsBackWhatTheWriterSaved) {
    struct Case {
        const char* what;
        SavedLesson lesson;
    };
    // A lesson counts as having reached 48 words unless upTo() says less. missed() takes the word,
    // then its wrong first and wrong second answers, so CARLOS adds up to 3 and 3.
    const Case cases[] = {
        {"no wrong answer", SavedLesson("ANNA", "OPC")},
        {"several wrong answers on one word", SavedLesson("BEN", "OPA").missed(3, 3, 0)},
        {"both kinds, on several words",
         SavedLesson("CARLOS", "OPB").missed(1, 1, 2).missed(2, 0, 1).missed(48, 2, 0)},
        {"stopped during word 1", SavedLesson("DANA", "OPD").upTo(1)},
        {"a negative score", SavedLesson("EVA", "OPE")
                                 .upTo(20)
                                 .missed(5, 4, 3)
                                 .savedAt({2026, 1, 2, 0, 0, 0, 0})
                                 .scored(-3)},
        {"a name in the PC character set (Zo\xc3\xab)", SavedLesson("Zo\x89", "OPF")},
        {"small letters", SavedLesson("anna", "OPE")},
        {"blanks and a colon in the name", SavedLesson("A: B C", "OPA")},
        {"eight characters", SavedLesson("ANNAB.07", "OPC")},
        {"a name typed with a key that has no character",
         SavedLesson(std::string("a\0b", 3), "OPC")},
        {"longer than eight, no section (F10 during login)", SavedLesson("ABCDEFGHIJKL", "")},
        {"a section with a blank at its end", SavedLesson("ANNA", "OP ")},
        {"no name yet, only a section", SavedLesson("", "OPA").upTo(0)},
        {"the highest score 48 words allow",
         SavedLesson("MAX", "OPA").savedAt({2026, 12, 31, 23, 59, 59, 0}).scored(96)},
        {"one below what the markers say: F10 during the pause before a marker",
         SavedLesson("LOW", "OPB").missed(2, 3, 1).scored(-5)},
        {"a name and a section as long as a line input takes",
         SavedLesson(std::string(255, 'N'), std::string(255, 'S'))},
        {"the same text as the header in the name", SavedLesson("OVERALL SCORES FOR X:  5", "OPA")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScoreFileReading reading = parseScoreFile(savedBytes(c.lesson));
        // Fatal on purpose: without a record the checks below have nothing to read. It also ends
        // the whole test, so later cases do not run.
        ASSERT_TRUE(reading) << reading.reason();
        const SavedResults& record = reading.record();
        EXPECT_TRUE(record.hasStudent);
        EXPECT_EQ(record.loginName, c.lesson.login);
        EXPECT_EQ(record.section, c.lesson.section);
        // Without scored() the lesson carries no score of its own, and the file must hold the one
        // drillScore works out.
        EXPECT_EQ(record.score, c.lesson.score.value_or(drillScore(c.lesson)));
        const SavedAt& at = record.savedAt;
        EXPECT_EQ(std::vector({at.year, at.month, at.day, at.hour, at.minute, at.second}),
                  std::vector({c.lesson.at.year, c.lesson.at.month, c.lesson.at.day,
                               c.lesson.at.hour, c.lesson.at.minute, c.lesson.at.second}));
        int wrongFirst = 0;
        int wrongSecond = 0;
        // Words count from 1. The loop runs over the whole log, not just the words of the drill,
        // so entries past the last word reached must read as not reached and without wrong
        // answers.
        for (int i = 1; i <= kResultLogEntries; ++i) {
            const auto found = c.lesson.wrong.find(i);
            const std::pair<int, int> expected =
                found == c.lesson.wrong.end() ? std::pair{0, 0} : found->second;
            EXPECT_EQ(record.words[i].reached, i <= c.lesson.reached) << "word " << i;
            EXPECT_EQ(record.words[i].wrongFirst, expected.first) << "word " << i;
            EXPECT_EQ(record.words[i].wrongSecond, expected.second) << "word " << i;
            wrongFirst += expected.first;
            wrongSecond += expected.second;
        }
        EXPECT_EQ(record.wrongFirstAnswers(), wrongFirst);
        EXPECT_EQ(record.wrongSecondAnswers(), wrongSecond);
    }
}

TEST(ScoreFileReader, AFileSavedBeforeLoginHasNoStudent) {
    SavedLesson lesson("", "");
    lesson.noStudent = true;
    lesson.reached = 0;
    const ScoreFileReading reading = parseScoreFile(savedBytes(lesson));
    ASSERT_TRUE(reading) << reading.reason();
    EXPECT_FALSE(reading.record().hasStudent);
    EXPECT_EQ(reading.record().nameOnLine1, "!.KVL");
}

// Replaces the first `from` in `text` by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    // This check does not stop the test, but replace() then throws std::out_of_range at npos. A
    // pattern that no longer matches therefore cannot pass an unchanged good file on as a damaged
    // one.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

std::string withLfOnly(std::string text) {
    std::string out;
    for (char c : text) {
        if (c != '\r') {
            out += c;
        }
    }
    return out;
}

TEST(ScoreFileReader, DamagedAndForeignFilesGiveTheirReason) {
    // The edits below search for this lesson's text: the date 12-22-2026, the time 09:41:07, and
    // word 5 with one marker of each kind. Changing the lesson or its default time means changing
    // them too.
    const std::string good = savedBytes(SavedLesson("ANNA", "OPC").missed(5, 1, 1));
    const std::size_t line3 = good.find("\r\n", good.find("\r\n") + 2) + 2;
    // Only the final CR LF goes, which leaves 101 of the 102 line ends.
    std::string lineCut = good.substr(0, good.size() - 2);
    // Two header lines and 48 entries make 50 complete lines, so only the line count can give this
    // cut away.
    std::string fiftyLines = good.substr(0, line3);
    for (int i = 1; i <= 48; ++i) {
        fiftyLines += numberText(i) + ".\r\n";
    }
    // The literal is split because \x7f would otherwise take the E after it as another hex digit.
    // The length 7 keeps the NULs. The leading "!" matches the start of a score file, so the first
    // character is no reason to refuse it.
    std::string binary = "!\x7f" + std::string("ELF\0\0\1\2", 7);
    for (int i = 0; i < 300; ++i) {
        // The cast wraps modulo 256, and as 7 is odd the first 256 steps give every byte value
        // once.
        binary += static_cast<char>(i * 7);
    }
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;  // the start of the reason
    };
    const Case cases[] = {
        {"empty", "", "empty file"},
        {"cut short in a line", good.substr(0, good.size() / 2), "cut short: line "},
        {"the last line end missing", lineCut, "101 lines instead of 102 (cut short)"},
        {"cut at a line end", fiftyLines, "50 lines instead of 102 (cut short)"},
        {"a line too many", good + "\r\n", "103 lines instead of 102"},
        {"LF instead of CR LF", withLfOnly(good), "lines end in LF instead of CR LF"},
        {"one line end without CR", replaced(good, " 7.\r\n", " 7.\n"), "some lines end in LF"},
        {"binary", binary, "binary data, not a score file"},
        {"foreign, with the same extension", "Some other program's list\r\n", "not a score file"},
        {"too large", "!" + std::string(kMaxScoreFileSize, 'x'), "too large for a score file"},
        {"a month 13", replaced(good, "12-22-2026", "13-22-2026"),
         "line 1 is not a score-file header"},
        {"30 February", replaced(good, "12-22-2026", "02-30-2026"), "line 1 is not"},
        {"minute 60", replaced(good, "09:41:07", "09:60:07"), "line 1 is not"},
        {"the date moved by a blank", replaced(good, "    12-22", "     12-22"), "line 1 is not"},
        {"a score that is not a number", replaced(good, "ANNA:  ", "ANNA: x"), "line 1 is not"},
        {"a score with a leading zero", replaced(good, "ANNA:  ", "ANNA:  0"), "line 1 is not"},
        {"a score too large for any", replaced(good, "ANNA:  ", "ANNA:  99999999999999999999"),
         "line 1 is not"},
        {"another login in the score than in the summary", replaced(good, "FOR ANNA", "FOR ANNE"),
         "line 1 is not"},
        {"a file name that does not fit the login", replaced(good, "!CANNA.KVL", "!CANNE.KVL"),
         "line 1 is not"},
        {"line 2 with text",
         replaced(good, "\r\n" + std::string(28, ' ') + "\r\n",
                  "\r\n" + std::string(27, ' ') + "x\r\n"),
         "line 2 is not 28 blanks"},
        {"an entry of the wrong word", replaced(good, " 7.\r\n", " 8.\r\n"),
         "line 9 is not the result of word 7"},
        {"a second-question marker before a first",
         replaced(good, " 5. A - WRONGB - WRONG", " 5.B - WRONG A - WRONG"),
         "line 7 is not the result of word 5"},
        {"a marker misspelt", replaced(good, " 5. A - WRONG", " 5. A - WRONK"),
         "line 7 is not the result"},
        {"text after the markers",
         replaced(good, " 5. A - WRONGB - WRONG", " 5. A - WRONGB - WRONG!"),
         "line 7 is not the result"},
        {"a NUL in a result line", replaced(good, " 9.\r\n", std::string(" 9.\0\r\n", 6)),
         "binary data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScoreFileReading reading = parseScoreFile(c.bytes);
        ASSERT_FALSE(reading);
        // Only the start is compared, so a row can leave out details such as the number of the
        // line that was cut. A shorter reason fails the comparison, and the full one is printed.
        EXPECT_EQ(reading.reason().substr(0, c.reason.size()), c.reason) << reading.reason();
    }
}

// Files in the writer's layout that no lesson can give: the score must be one the words
// reached and the wrong answers explain, and a name or section no longer than a login takes.
TEST(ScoreFileReader, ImpossibleFilesAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        SavedLesson lesson;
        std::string reason;
    };
    // The accepted range runs from minus the wrong answers minus 1 up to 2 points per word
    // reached. With 3 + 1 wrong answers the lowest is -5, so -6 is refused here while -5 reads
    // back in the first test. After one word the highest is 2, so 3 is refused; before any word it
    // is 0. LLONG_MIN still parses as a number and fails on the range, unlike the twenty nines
    // above, which fail as a header. Lengths turn at 255, accepted above, and 256.
    const Case cases[] = {
        {"one point above 48 words", SavedLesson("MAX", "OPA").scored(97),
         "the score 97 cannot come from its results (48 words reached, 0 wrong answers: from -1 "
         "to 96)"},
        {"the lowest number there is", SavedLesson("MIN", "OPA").scored(LLONG_MIN),
         "the score -9223372036854775808 cannot come from its results"},
        {"two below what the markers say", SavedLesson("LOW", "OPB").missed(2, 3, 1).scored(-6),
         "the score -6 cannot come from its results (48 words reached, 4 wrong answers: from -5 "
         "to 96)"},
        {"points for words never reached", SavedLesson("FAST", "OPC").upTo(1).scored(3),
         "the score 3 cannot come from its results (1 word reached"},
        {"a score before any word", SavedLesson("EARLY", "OPC").upTo(0).scored(1),
         "the score 1 cannot come from its results (0 words reached"},
        {"a login name longer than a login takes", SavedLesson(std::string(256, 'N'), "OPA"),
         "the login name is 256 characters long; a login takes at most 255"},
        {"a section of 12,000 characters", SavedLesson("ANNA", std::string(12000, 'S')),
         "the section is 12000 characters long; a login takes at most 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScoreFileReading reading = parseScoreFile(savedBytes(c.lesson));
        ASSERT_FALSE(reading);
        EXPECT_EQ(reading.reason().substr(0, c.reason.size()), c.reason) << reading.reason();
    }
}

}  // namespace
}  // namespace talmiro::testing
