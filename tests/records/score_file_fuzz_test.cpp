// The score-file reader over random and mutated files, bounded in count and time: it never
// fails to answer, gives a reason for every file it refuses, and whatever it accepts is exactly
// what the writer makes of the record it read.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "records/saved_lesson.h"
#include "records/score_file_reader.h"

namespace talmiro::testing {
namespace {

// The file the writer makes of a record.
std::string writtenAgain(const SavedResults& record) {
    SavedLesson lesson(record.loginName, record.section);
    lesson.noStudent = !record.hasStudent;
    lesson.score = record.score;
    // The loop below writes the log entries itself from the record's counts, so the lesson starts
    // with none reached.
    lesson.reached = 0;
    LessonParts state = lessonParts(lesson);
    for (int i = 1; i <= kResultLogEntries; ++i) {
        const WordResult& word = record.words[i];
        if (word.reached) {
            state.resultLog[i] = numberText(i) + ".";
            // All first-try markers come before the second-try ones: entry 2 with counts 2 and 1
            // becomes "2. A - WRONG A - WRONGB - WRONG". An accepted file with any other order or
            // spacing would fail the byte comparison.
            for (int n = 0; n < word.wrongFirst; ++n) {
                state.resultLog[i] += " A - WRONG";
            }
            for (int n = 0; n < word.wrongSecond; ++n) {
                state.resultLog[i] += "B - WRONG";
            }
        }
    }
    HeadlessConsole hc;
    hc.console.setPollHook({});
    // The clock must show the record's own time before the save, or the rewritten file would
    // differ in its date and time.
    hc.platform.setLocalTime({record.savedAt.year, record.savedAt.month, record.savedAt.day,
                              record.savedAt.hour, record.savedAt.minute, record.savedAt.second,
                              0});
    MemoryFileOps files;
    saveScoresOnExit(state.record(), hc.console, files);
    return files.bytes();
}

// Draws everything from one generator, so a case depends on the seed and on every draw before it;
// adding or reordering a draw changes all later cases.
class Mutator {
public:
    explicit Mutator(unsigned seed) : random_(seed) {}

    std::size_t below(std::size_t n) {
        // Gives 0 to n - 1. Zero is handled apart because n - 1 would wrap around to the largest
        // size_t.
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }

    char someByte() {
        static constexpr char kTelling[] = {'\r', '\n', ' ', '!', '-', ':', '.',  '0',    '1',
                                            '9',  'A',  'B', 'K', 'V', 'L', '\0', '\x89', '\xff'};
        // Half the bytes come from the list of telling ones, since evenly drawn bytes would seldom
        // hit a line end, a digit or a separator.
        return below(2) == 0 ? kTelling[below(sizeof kTelling)] : static_cast<char>(below(256));
    }

    std::string mutate(std::string bytes) {
        const int edits = 1 + static_cast<int>(below(4));
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, which insert, erase and resize accept as the end;
            // changing a byte needs the extra check.
            const std::size_t at = below(bytes.size() + 1);
            switch (below(7)) {
                case 0:  // change a byte
                    if (at < bytes.size()) {
                        bytes[at] = someByte();
                    }
                    break;
                case 1:  // insert one
                    bytes.insert(at, 1, someByte());
                    break;
                case 2:  // remove a few
                    bytes.erase(at, below(4) + 1);
                    break;
                case 3:  // cut the file short
                    bytes.resize(at);
                    break;
                case 4: {  // a line twice
                    // Finds the line around the position: in "AB\r\nCD\r\n" position 5 gives start
                    // 2, from 4 and end 6, so "CD\r\n" is inserted again at 4. Without a line end
                    // after it, nothing is doubled.
                    const std::size_t start = bytes.rfind("\r\n", at);
                    const std::size_t from = start == std::string::npos ? 0 : start + 2;
                    const std::size_t end = bytes.find("\r\n", from);
                    if (end != std::string::npos) {
                        bytes.insert(from, bytes.substr(from, end + 2 - from));
                    }
                    break;
                }
                case 5:  // one digit for another, keeping the shape of the file
                    for (std::size_t i = at; i < bytes.size(); ++i) {
                        if (bytes[i] >= '0' && bytes[i] <= '9') {
                            bytes[i] = static_cast<char>('0' + below(10));
                            break;
                        }
                    }
                    break;
                default:  // a result-log marker more or less
                    if (const std::size_t marker = bytes.find(" A - WRONG", at);
                        marker != std::string::npos) {
                        // The marker is 10 characters long with its leading blank. Only when none
                        // follows the position is one added, right after the period of an entry
                        // that has no marker: "5." becomes "5. A - WRONG" or "5.B - WRONG".
                        bytes.erase(marker, 10);
                    } else if (const std::size_t entry = bytes.find(".\r\n", at);
                               entry != std::string::npos) {
                        bytes.insert(entry + 1, below(2) ? " A - WRONG" : "B - WRONG");
                    }
                    break;
            }
        }
        return bytes;
    }

    std::string randomFile() {
        std::string bytes = below(2) ? "!" : "";
        const std::size_t size = below(700);
        while (bytes.size() < size) {
            // A line end adds two bytes, so the result can be one byte longer than the size drawn.
            bytes += below(8) == 0 ? std::string("\r\n") : std::string(1, someByte());
        }
        return bytes;
    }

private:
    std::mt19937 random_;
};

TEST(ScoreFileFuzz, RandomAndMutatedFilesAreReadOrRefusedWithAReason) {
    const std::vector<std::string> seeds = {
        savedBytes(SavedLesson("ANNA", "OPC")),
        savedBytes(SavedLesson("Zo\x89", "OPA").missed(2, 2, 1).missed(3, 1, 0)),
        savedBytes(SavedLesson("EVA", "OPC").upTo(12).missed(5, 3, 2).scored(-3)),
        savedBytes(SavedLesson("A: B", "").upTo(1)),
        [] {
            SavedLesson nobody("", "");
            nobody.noStudent = true;
            nobody.reached = 0;
            return savedBytes(nobody);
        }(),
    };
    constexpr unsigned kSeed = 20261222;
    constexpr int kMostCases = 100000;
    // The deadline limits only how many cases run; what case n contains does not depend on the
    // machine's speed.
    const auto stopAt = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Mutator mutator(kSeed);
    int cases = 0;
    int accepted = 0;
    for (; cases < kMostCases && std::chrono::steady_clock::now() < stopAt; ++cases) {
        // Cases 0, 5, 10 and so on are random files; the others change a copy of a seed, which
        // itself stays intact for later cases.
        const std::string bytes = cases % 5 == 0
                                      ? mutator.randomFile()
                                      : mutator.mutate(seeds[mutator.below(seeds.size())]);
        const ScoreFileReading reading = parseScoreFile(bytes);
        if (!reading) {
            ASSERT_FALSE(reading.reason().empty()) << "case " << cases;
            continue;
        }
        ++accepted;
        // The comparison is with the mutated bytes, not the seed: a changed digit may give another
        // valid file, which must then be rewritten with that digit.
        ASSERT_EQ(writtenAgain(reading.record()), bytes)
            << "case " << cases << " (seed " << kSeed << ") was accepted but is not what the "
            << "writer makes of it";
    }
    // Enough ran to mean something, and the mutations did not only break the files.
    EXPECT_GE(cases, 2000);
    // Without this, a reader that refused every file with a reason would pass.
    EXPECT_GT(accepted, 0);
    RecordProperty("cases", cases);
    RecordProperty("accepted", accepted);
}

}  // namespace
}  // namespace talmiro::testing
