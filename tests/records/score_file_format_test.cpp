#include "records/score_file_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "records/saved_lesson.h"
#include "records/score_file_reader.h"

namespace talmiro::testing {
namespace {

// The lesson a record describes, so that it can be written again.
SavedLesson lessonOf(const SavedResults& record) {
    SavedLesson lesson(record.loginName, record.section);
    lesson.reached = 0;
    for (int i = 1; i <= kResultLogEntries; ++i) {
        const WordResult& word = record.words[i];
        if (word.reached) {
            lesson.reached = i;
        }
        if (word.wrongFirst + word.wrongSecond > 0) {
            lesson.missed(i, word.wrongFirst, word.wrongSecond);
        }
    }
    const SavedAt& t = record.savedAt;
    return lesson.savedAt({t.year, t.month, t.day, t.hour, t.minute, t.second, 0})
        .scored(record.score);
}

// Written, read and written again: the reader takes every field the writer puts down, so the
// second file is the first byte for byte.
TEST(ScoreFileFormat, WrittenReadAndWrittenAgainGivesTheSameBytes) {
    const SavedLesson lessons[] = {
        SavedLesson("ANNAB.07", "OPC").missed(1, 2, 1).missed(48, 0, 3),
        SavedLesson("Q", "OPD").upTo(1).scored(-1),
        SavedLesson("anna", "OPE").upTo(20).missed(7, 1, 0).scored(-2),
        SavedLesson("A: B C", "OPA").savedAt({1996, 3, 15, 23, 59, 59, 0}),
        SavedLesson("ABCDEFGHIJKL", "").upTo(0).scored(0),
        SavedLesson("Zo\x89", "OP "),
        SavedLesson(std::string(255, 'N'), std::string(255, 'S')).upTo(3),
    };
    for (const SavedLesson& lesson : lessons) {
        SCOPED_TRACE(lesson.login.substr(0, 20));
        const std::string bytes = savedBytes(lesson);
        const ScoreFileReading reading = parseScoreFile(bytes);
        ASSERT_TRUE(reading) << reading.reason();
        EXPECT_EQ(reading.record().nameOnLine1, scoreFileName(lesson.login, lesson.section));
        EXPECT_EQ(savedBytes(lessonOf(reading.record())), bytes);
    }
}

// The names of the format: the suffix in either case, the backup's number, the temporary
// file's pattern, each read by the one parser the store and the report share.
TEST(ScoreFileFormat, NamesOfScoreFilesBackupsAndTemporaryFiles) {
    struct Case {
        const char* entry;
        bool scoreFile;        // ends in .KVL, in any case
        const char* backupOf;  // NAME of NAME.~N~, or nothing
        long number;           // N
    };
    const Case cases[] = {
        {"!CANNA.KVL", true, nullptr, 0},
        {"!canna.kvl", true, nullptr, 0},  // copied through another system
        {"!CANNA.KVL.~1~", false, "!CANNA.KVL", 1},
        {"!CANNA.KVL.~999999999~", false, "!CANNA.KVL", 999999999},
        {"!canna.Kvl.~12~", false, "!canna.Kvl", 12},
        {"A.~1~.~2~", false, "A.~1~", 2},
        {"!CANNA.KVL.~1234567890~", false, nullptr, 0},  // ten digits
        {"!CANNA.KVL.~0~", false, nullptr, 0},
        {"!CANNA.KVL.~01~", false, nullptr, 0},
        {"!CANNA.KVL.~~", false, nullptr, 0},
        {"!CANNA.KVL.~1", false, nullptr, 0},
        {"!CANNA.KVL~1~", false, nullptr, 0},
        {"!CANNA.KVL.~-1~", false, nullptr, 0},
        {"!CANNA.KVLX", false, nullptr, 0},
        {"KVL", false, nullptr, 0},
        {".!CANNA.KVL.abc123.tmp", false, nullptr, 0},  // a save in progress
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(endsWithScoreFileSuffix(c.entry, true), c.scoreFile);
        const std::optional<BackupNameParts> backup = splitBackupName(c.entry);
        ASSERT_EQ(backup.has_value(), c.backupOf != nullptr);
        if (backup) {
            EXPECT_EQ(backup->name, c.backupOf);
            EXPECT_EQ(backup->number, c.number);
            EXPECT_EQ(backupFileName(backup->name, backup->number), c.entry);
            EXPECT_EQ(backupNumber(c.entry, c.backupOf), c.number);
        }
    }
    EXPECT_TRUE(endsWithScoreFileSuffix("!CANNA.KVL", false));
    EXPECT_FALSE(endsWithScoreFileSuffix("!canna.kvl", false));
    const std::string temporary = temporaryFileName("!CANNA.KVL", "abc123");
    EXPECT_EQ(temporary, ".!CANNA.KVL.abc123.tmp");
    EXPECT_TRUE(isTemporaryOf(temporary, "!CANNA.KVL"));
    EXPECT_FALSE(isTemporaryOf(temporary, "!CANN.KVL"));
    EXPECT_EQ(backupNumber(temporary, "!CANNA.KVL"), 0);
}

// The limit and its wording come from one figure; a file at the limit is read (and refused
// for what it holds), one byte more is too large.
TEST(ScoreFileFormat, TheSizeLimit) {
    EXPECT_EQ(scoreFileSizeLimitText(), "at most 16 KiB");
    const std::string atLimit = "!" + std::string(kMaxScoreFileSize - 1, 'x');
    EXPECT_EQ(parseScoreFile(atLimit).reason().find("too large"), std::string::npos);
    EXPECT_EQ(parseScoreFile(atLimit + "x").reason(),
              "too large for a score file (at most 16 KiB)");
}

TEST(ScoreFileFormat, LineOneTextsForOneStudent) {
    EXPECT_EQ(rosterSummaryPart("ANNAB.07", "OPC"), "ANNAB.07OPC");
    EXPECT_EQ(overallScoresPart("ANNA", 12), "OVERALL SCORES FOR ANNA:  12");
    EXPECT_EQ(overallScoresPart("ANNA", 0), "OVERALL SCORES FOR ANNA:  0");
    EXPECT_EQ(overallScoresPart("ANNA", -3), "OVERALL SCORES FOR ANNA: -3");
    EXPECT_EQ(paddingAfter(0), 14u);
    EXPECT_EQ(paddingAfter(11), 3u);
    EXPECT_EQ(paddingAfter(14), 14u);
}

}  // namespace
}  // namespace talmiro::testing
