// Whole headless runs that keep their save records: the records read back beside the score
// files they were written with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "data/word_table.h"
#include "program/words_command.h"
#include "records/fault_file_ops.h"
#include "records/save_record.h"
#include "records/save_record_store.h"
#include "records/temp_directory.h"
#include "support/started_program.h"

namespace talmiro::testing {
namespace {

// The pause unit of these runs, and the counts of the drill's pauses: a word's time from its
// screen to the go-on reply is the sum of the pauses it went through, since a scripted reply
// takes no time on the virtual clock.
constexpr long long kUnitUs = 40;
constexpr long long kStandard = 25000;
constexpr long long kAfterWrongAffix = 50000;
constexpr long long kAfterWrongClass = 2 * kStandard;
constexpr long long kBeforeGoOn = 2 * kStandard;

long long msOf(long long counts) {
    return counts * kUnitUs / 1000;
}

// A clock whose local time runs with the virtual one, so that a lesson's start and end differ
// by exactly the time it took.
class RunningClockPlatform : public HeadlessPlatform {
public:
    LocalTime localTime() override {
        LocalTime time{2026, 12, 25, 9, 15, 2, 0};
        const long long seconds = elapsed().count() / 1000000;
        time.second += static_cast<int>(seconds % 60);
        time.minute += static_cast<int>(seconds / 60 % 60) + time.second / 60;
        time.second %= 60;
        time.hour += static_cast<int>(seconds / 3600) + time.minute / 60;
        time.minute %= 60;
        return time;
    }
};

// Replies to one word, as the script types them, with the time the pauses between them take.
struct WordScript {
    std::vector<std::string> affix;
    std::vector<std::string> wordClass;
    bool goesOn = true;
    long long counts = 0;
};

struct SaveRecordRun : ::testing::Test {
    TempDirectory dir;
    FaultFileOps files;
    std::ostringstream errors;
    WordTable table;
    ClassDescriptions descriptions;

    SaveRecordRun() { loadWordTable(table, descriptions); }

    ProgramOptions options() {
        ProgramOptions o;
        o.console.pause_unit = std::chrono::microseconds(kUnitUs);
        o.files = &files;
        o.start = false;
        o.program.keepSaveRecords = true;
        o.program.errorStream = &errors;
        return o;
    }

    static void login(HeadlessPlatform& p, const std::string& name, const std::string& section) {
        p.type("T");
        p.typeLine(name);
        p.typeLine(section);
    }

    static void throughTheIntroduction(HeadlessPlatform& p) {
        for (int i = 0; i < 4; ++i) {
            p.typeLine("");
        }
    }

    // Every word answered right at once, "G" after each; the end of the exercise.
    void answerEveryWord(HeadlessPlatform& p) {
        for (int i = 1; table[i].word != kSentinelWord; ++i) {
            p.typeLine(std::to_string(table[i].affixKind));
            if (table[i].affixKind != AffixNeither) {
                p.typeLine(std::to_string(table[i].wordClass));
            }
            p.typeLine("G");
        }
        p.typeLine("");
    }

    static void type(HeadlessPlatform& p, const std::vector<WordScript>& words) {
        for (const WordScript& word : words) {
            for (const std::string& reply : word.affix) {
                p.typeLine(reply);
            }
            for (const std::string& reply : word.wordClass) {
                p.typeLine(reply);
            }
            if (word.goesOn) {
                p.typeLine("g");  // not accepted, and not a reply to a question
                p.typeLine("G");
            }
        }
    }

    // The records in the program folder by the score file digest they name, each checked to
    // be stored under that digest.
    std::map<std::string, SaveRecord> records() const {
        std::map<std::string, SaveRecord> found;
        const auto folder = dir.path() / ".talmiro" / "saves";
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            const Result<SaveRecord> read = readSaveRecord(fileContent(entry.path()));
            EXPECT_TRUE(read.has_value()) << entry.path() << ": " << (read ? "" : read.error());
            EXPECT_EQ("saves/" + entry.path().filename().string(),
                      saveRecordPath(read.value().scoreFileDigest));
            found[read.value().scoreFileDigest] = read.value();
        }
        return found;
    }

    // The record kept with the score file `name` as it is on disk now.
    SaveRecord recordOf(const std::string& name) const {
        const std::string digest = sha256Digest(fileContent(dir.path() / name));
        const std::map<std::string, SaveRecord> all = records();
        const auto found = all.find(digest);
        EXPECT_NE(found, all.end()) << "no record for " << name;
        return found == all.end() ? SaveRecord{} : found->second;
    }
};

void expectWords(const SaveRecord& record, const std::vector<WordScript>& words) {
    ASSERT_EQ(record.words.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE("word " + std::to_string(i + 1));
        const WordDetail& kept = record.words[i];
        EXPECT_EQ(kept.index, static_cast<int>(i + 1));
        EXPECT_EQ(kept.affixReplies, words[i].affix);
        EXPECT_EQ(kept.classReplies, words[i].wordClass);
        EXPECT_EQ(kept.finished, words[i].goesOn);
        EXPECT_EQ(kept.goOnMs, words[i].goesOn ? msOf(words[i].counts) : -1);
    }
}

// Replies of every kind: asked again (above the range), wrong (a wrong kind, nothing typed,
// text, negative and fractional numbers), right by the second class; then F10 while a reply is
// typed, which fires before the reply is judged and so keeps no reply.
TEST_F(SaveRecordRun, EveryReplyIsKeptAsTypedAndF10MidWordEndsTheWordUnfinished) {
    StartedProgramOn<RunningClockPlatform> run{options()};
    RunningClockPlatform& p = run.platform;
    // SAYING: suffix, verb or noun. QUIZZES: suffix, noun or verb. UNHAPPY: prefix, adjective.
    const std::vector<WordScript> words = {
        {{"3", "1", "", "2"},
         {"6", "0", "-3", "2.5", "1"},
         true,
         2 * kAfterWrongAffix + kStandard + 3 * kAfterWrongClass + kStandard + kBeforeGoOn},
        {{"ABC", "2.5", "1.5", " 2"},
         {"1"},
         true,
         2 * kAfterWrongAffix + kStandard + kStandard + kBeforeGoOn},
        {{"1"}, {"22"}, false, 0},
    };
    login(p, "ANNA", "OPC");
    throughTheIntroduction(p);
    type(p, words);
    p.pressScan(scan::F10);
    p.typeLine("3");  // ended after F10: never judged, never kept
    p.type("N");
    p.typeLine("1");
    EXPECT_EQ(run.program.runProgram(), 0);
    EXPECT_EQ(p.scriptLeft(), 0u);

    const SaveRecord record = recordOf("!CANNA.KVL");
    EXPECT_EQ(record.scoreFileName, "!CANNA.KVL");
    EXPECT_EQ(record.ending, LessonEnding::Hotkey);
    EXPECT_EQ(record.display, "headless");
    EXPECT_TRUE(record.list.builtIn);
    EXPECT_EQ(record.list.title, "Built-in words");
    expectWords(record, words);
    // The login is done before any pause; the end is the score file's own moment, its time
    // on line 1 (MM-DD-YYYY and HH:MM:SS), later by at least the words' time.
    EXPECT_EQ(record.startedAt.substr(0, 19), "2026-12-25T09:15:02");
    const std::string scoreFile = fileContent(dir.path() / "!CANNA.KVL");
    EXPECT_EQ(scoreFile.substr(14, 10), "12-25-2026");
    EXPECT_EQ(record.endedAt.substr(0, 19), "2026-12-25T" + scoreFile.substr(28, 8));
    EXPECT_GE(
        record.endedAt.substr(0, 19),
        "2026-12-25T09:15:" + std::to_string(2 + msOf(words[0].counts + words[1].counts) / 1000));
    EXPECT_EQ(record.startedAt.substr(19), record.endedAt.substr(19));  // the same offset
    EXPECT_TRUE(errors.str().empty()) << errors.str();
}

// The record is UTF-8: a PC letter typed beyond ASCII is kept as the character it shows.
TEST_F(SaveRecordRun, ALetterBeyondAsciiIsKeptAsTheCharacterShown) {
    StartedProgram run{options()};
    HeadlessPlatform& p = run.platform;
    login(p, "ANNA", "OPC");
    throughTheIntroduction(p);
    p.typeLine(
        "\x82"
        "1\x9c");  // PC codes: e acute, 1, pound sign
    p.pressScan(scan::F10);
    p.typeLine("2");
    p.type("N");
    p.typeLine("1");
    EXPECT_EQ(run.program.runProgram(), 0);
    EXPECT_EQ(p.scriptLeft(), 0u);
    const SaveRecord record = recordOf("!CANNA.KVL");
    ASSERT_EQ(record.words.size(), 1u);
    EXPECT_EQ(record.words[0].affixReplies, std::vector<std::string>{"\u00e91\u00a3"});
}

// The built-in list is known by its export's digest, so a teacher's unchanged copy of the
// export is the same list.
TEST_F(SaveRecordRun, TheBuiltInListIsKnownByItsExport) {
    std::ostringstream exported;
    std::ostringstream ignored;
    ASSERT_EQ(runWordsCommand({"export"}, exported, ignored), 0);
    StartedProgram run{options()};
    run.platform.pressScan(scan::F10);  // on the title: an empty roster is saved
    run.platform.type("N");
    run.platform.typeLine("1");
    EXPECT_EQ(run.program.runProgram(), 0);
    const SaveRecord record = recordOf("!.KVL");
    EXPECT_EQ(record.list.digest, sha256Digest(exported.str()));
    EXPECT_TRUE(record.words.empty());
    EXPECT_EQ(record.startedAt, "");  // nobody logged in
    // A built-in lesson needs no copy of its list.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".talmiro" / "lists"));
}

// The whole lesson, ended by the ski game's "no": every word finished, in order, with the
// pauses of a word answered right at once; the folders are the program's alone.
TEST_F(SaveRecordRun, AFinishedLessonKeepsEveryWordFinished) {
    StartedProgram run{options()};
    HeadlessPlatform& p = run.platform;
    login(p, "ANNA", "OPC");
    throughTheIntroduction(p);
    answerEveryWord(p);
    p.type("N");
    p.type("N");
    p.typeLine("1");
    EXPECT_EQ(run.program.runProgram(), 0);
    EXPECT_EQ(p.scriptLeft(), 0u);
    const SaveRecord record = recordOf("!CANNA.KVL");
    EXPECT_EQ(record.ending, LessonEnding::Finished);
    ASSERT_EQ(record.words.size(), 48u);
    for (int i = 1; i <= 48; ++i) {
        const WordDetail& word = record.words[i - 1];
        const bool affix = table[i].affixKind != AffixNeither;
        EXPECT_EQ(word.index, i);
        EXPECT_EQ(word.affixReplies, std::vector<std::string>{std::to_string(table[i].affixKind)});
        EXPECT_EQ(word.classReplies,
                  affix ? std::vector<std::string>{std::to_string(table[i].wordClass)}
                        : std::vector<std::string>{});
        EXPECT_TRUE(word.finished);
        EXPECT_EQ(word.goOnMs, msOf(kStandard + (affix ? kStandard : 0) + kBeforeGoOn)) << i;
    }
    for (const char* folder : {".talmiro", ".talmiro/saves"}) {
        struct stat status {};
        ASSERT_EQ(::stat((dir.path() / folder).c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    }
    // The score folder holds its score file and the hidden folder, no temporary file.
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n.talmiro\n");
    EXPECT_EQ(TempDirectory::listingOf(dir.path() / ".talmiro"), "saves\n");
}

// Runs `then` once, the first time the saving screen is shown: for a press that must come
// while the save is under way.
class SavingScreenPlatform : public HeadlessPlatform {
public:
    std::function<void(HeadlessPlatform&)> then;

    void present(const Screen& screen) override {
        HeadlessPlatform::present(screen);
        if (then && screenRow(screen, 8) == "SAVING SCORES") {
            const auto once = std::move(then);
            then = nullptr;
            once(*this);
        }
    }
};

// F10 on the saving screen stops the save before its file is written; the teacher's "save" on
// the menu then writes the file and its record, which tells how the lesson itself ended.
TEST_F(SaveRecordRun, ASaveFromTheTeachersMenuKeepsItsRecord) {
    StartedProgramOn<SavingScreenPlatform> run{options()};
    SavingScreenPlatform& p = run.platform;
    login(p, "ANNA", "OPC");
    throughTheIntroduction(p);
    answerEveryWord(p);
    p.type("N");
    p.then = [](HeadlessPlatform& q) {
        q.pressScan(scan::F10, HeadlessPlatform::Due::Now);
        q.typeLine("4");  // the teacher's menu: save the scores
        q.type("N");      // the ski game that follows a save
        q.typeLine("1");
    };
    EXPECT_EQ(run.program.runProgram(), 0);
    EXPECT_EQ(p.scriptLeft(), 0u);
    EXPECT_EQ(p.then, nullptr);
    EXPECT_EQ(files.count(FaultFileOps::Op::Create), 2);  // the score file, then its record
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n.talmiro\n");
    EXPECT_EQ(records().size(), 1u);
    const SaveRecord record = recordOf("!CANNA.KVL");
    EXPECT_EQ(record.ending, LessonEnding::Finished);
    EXPECT_EQ(record.words.size(), 48u);
}

// A retake by the same student: two versions of the score file, two records, each found by
// the digest of its own version and holding that lesson's replies.
TEST_F(SaveRecordRun, ARetakeKeepsOneRecordPerScoreFileVersion) {
    StartedProgram run{options()};
    HeadlessPlatform& p = run.platform;
    const std::vector<WordScript> first = {
        {{"0", "2"}, {"2"}, true, kAfterWrongAffix + 2 * kStandard + kBeforeGoOn}};
    const std::vector<WordScript> second = {
        {{"2"}, {"1"}, true, 2 * kStandard + kBeforeGoOn},
        {{"2"}, {"3", "2"}, true, kStandard + kAfterWrongClass + kStandard + kBeforeGoOn},
        {{}, {}, false, 0},
    };
    login(p, "ANNA", "OPC");
    throughTheIntroduction(p);
    type(p, first);
    p.pressScan(scan::F10);  // at the second word's first question
    p.typeLine("2");
    p.type("N");
    p.typeLine("3");  // the teacher starts afresh: the same student again
    login(p, "ANNA", "OPC");
    throughTheIntroduction(p);
    type(p, {second[0], second[1]});
    p.pressScan(scan::F10);  // on the third word's screen
    p.typeLine("1");
    p.type("N");
    p.typeLine("1");
    EXPECT_EQ(run.program.runProgram(), 0);
    EXPECT_EQ(p.scriptLeft(), 0u);

    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n!CANNA.KVL.~1~\n.talmiro\n");
    EXPECT_EQ(records().size(), 2u);
    {
        SCOPED_TRACE("the first lesson, now the backup");
        const SaveRecord record = recordOf("!CANNA.KVL.~1~");
        EXPECT_EQ(record.scoreFileName, "!CANNA.KVL");
        expectWords(record, {first[0], {{}, {}, false, 0}});
    }
    {
        SCOPED_TRACE("the retake");
        expectWords(recordOf("!CANNA.KVL"), second);
    }
}

// A teacher's list: the record names it by its file's digest and title, and its bytes are kept
// once beside the results however often it is saved with.
TEST_F(SaveRecordRun, ATeachersListIsCopiedOnceBesideTheResults) {
    const std::string list =
        "word;root;affix;affix kind;word class;second class;hint;title\r\n"
        "UNDO;DO;UN;prefix;verb;;UN undoes.;Unit 4: people and jobs\r\n"
        "SINGER;SING;ER;suffix;noun;;ER makes a noun.;\r\n";
    writeFile("unit4.csv", "\xEF\xBB\xBF" + list);
    ProgramOptions o = options();
    std::string report;
    ASSERT_TRUE(readListForLesson("unit4.csv", o.program.wordItems, report,
                                  &o.program.wordListBytes, &o.program.wordListTitle))
        << report;
    for (const char* section : {"OPC", "OPD"}) {
        StartedProgram run{o};
        HeadlessPlatform& p = run.platform;
        login(p, "ANNA", section);
        throughTheIntroduction(p);
        type(p, {{{"1"}, {"1"}, true, 0}});
        p.pressScan(scan::F10);
        p.typeLine("2");
        p.type("N");
        p.typeLine("1");
        EXPECT_EQ(run.program.runProgram(), 0);
        EXPECT_EQ(p.scriptLeft(), 0u);
        if (section != std::string("OPC")) {
            continue;
        }
        // What a save cut short by a crash would leave; the next save clears it away.
        writeFile(".talmiro/saves/." + std::string(64, 'a') + ".rec.0123abcd.tmp", "talmiro");
        writeFile(".talmiro/lists/." + std::string(64, 'b') + ".csv.0123abcd.tmp", "word");
    }
    const std::string digest = sha256Digest("\xEF\xBB\xBF" + list);
    for (const char* name : {"!CANNA.KVL", "!DANNA.KVL"}) {
        const SaveRecord record = recordOf(name);
        EXPECT_EQ(record.list.digest, digest);
        EXPECT_EQ(record.list.title, "Unit 4: people and jobs");
        EXPECT_FALSE(record.list.builtIn);
        ASSERT_EQ(record.words.size(), 2u);
        EXPECT_EQ(record.words[0].affixReplies, std::vector<std::string>{"1"});
    }
    EXPECT_EQ(TempDirectory::listingOf(dir.path() / ".talmiro" / "lists"),
              digest.substr(7) + ".csv\n");
    EXPECT_EQ(TempDirectory::listingOf(dir.path() / ".talmiro" / "saves").find(".tmp"),
              std::string::npos);
    EXPECT_EQ(std::filesystem::exists(dir.path() / ".talmiro" / "lists" /
                                      ("." + std::string(64, 'b') + ".csv.0123abcd.tmp")),
              false);
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(fileContent(dir.path() / ".talmiro" / listCopyPath(digest)), "\xEF\xBB\xBF" + list);
    // Made once: the second save found the copy there.
    EXPECT_EQ(std::count_if(
                  files.created.begin(), files.created.end(),
                  [](const std::string& name) { return name.find(".csv.") != std::string::npos; }),
              1);
}

// An ending from outside keeps the record with the ending the display reported.
TEST_F(SaveRecordRun, AnEndingFromOutsideKeepsTheRecord) {
    ProgramOptions o = options();
    o.program.quitEnding = LessonEnding::WindowClosed;
    o.program.display = "window";
    StartedProgram run{o};
    HeadlessPlatform& p = run.platform;
    login(p, "ANNA", "OPC");
    throughTheIntroduction(p);
    p.typeLine("1");  // wrong for SAYING
    p.requestQuit();
    EXPECT_EQ(run.program.runProgram(), 0);
    const SaveRecord record = recordOf("!CANNA.KVL");
    EXPECT_EQ(record.ending, LessonEnding::WindowClosed);
    EXPECT_EQ(record.display, "window");
    ASSERT_EQ(record.words.size(), 1u);
    EXPECT_EQ(record.words[0].affixReplies, std::vector<std::string>{"1"});
    EXPECT_FALSE(record.words[0].finished);
}

// What ended the lesson first is how it ended: the window closed on the saving screen, after
// the ski game's "no", leaves a finished lesson, saved on the way out.
TEST_F(SaveRecordRun, AWindowClosedWhileSavingAFinishedLessonKeepsItFinished) {
    ProgramOptions o = options();
    o.program.quitEnding = LessonEnding::WindowClosed;
    StartedProgramOn<SavingScreenPlatform> run{o};
    SavingScreenPlatform& p = run.platform;
    login(p, "ANNA", "OPC");
    throughTheIntroduction(p);
    answerEveryWord(p);
    p.type("N");
    p.then = [](HeadlessPlatform& q) { q.requestQuit(HeadlessPlatform::Due::Now); };
    EXPECT_EQ(run.program.runProgram(), 0);
    EXPECT_EQ(p.then, nullptr);
    const SaveRecord record = recordOf("!CANNA.KVL");
    EXPECT_EQ(record.ending, LessonEnding::Finished);
    EXPECT_EQ(record.words.size(), 48u);
}

// A record that cannot be written never costs the score file: the save goes on as always, and
// one line at the end says what was not kept.
TEST_F(SaveRecordRun, ARecordThatCannotBeWrittenLeavesTheScoreFileAndOneLine) {
    struct Case {
        const char* name;
        std::function<void(FaultFileOps&)> fault;
        std::string line;
    };
    const Case cases[] = {
        {"the folder's place taken by a file",
         [](FaultFileOps&) { writeFile(".talmiro", "not a folder"); },
         "talmiro: !CANNA.KVL is saved, but the details kept beside it could not be written: "
         "./.talmiro is in the way: it is not a folder\n"},
        {"the record's temporary file not made",
         [](FaultFileOps& f) { f.failAt(FaultFileOps::Op::Create, 2, ENOSPC); },
         "talmiro: !CANNA.KVL is saved, but the details kept beside it could not be written: "
         "cannot create ./.talmiro/saves/."},
        {"the record's write refused",
         [](FaultFileOps& f) { f.failAt(FaultFileOps::Op::Write, 2, EIO); },
         ": Input/output error\n"},
        {"the record not put in place",
         [](FaultFileOps& f) { f.failAt(FaultFileOps::Op::Rename, 2, EACCES); },
         "cannot put in place ./.talmiro/saves/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory inner;
        FaultFileOps faulty;
        c.fault(faulty);
        ProgramOptions o = options();
        o.files = &faulty;
        std::ostringstream lines;
        o.program.errorStream = &lines;
        StartedProgram run{o};
        HeadlessPlatform& p = run.platform;
        login(p, "ANNA", "OPC");
        p.pressScan(scan::F10);
        p.typeLine("");
        p.type("N");
        p.typeLine("1");
        EXPECT_EQ(run.program.runProgram(), 0);
        EXPECT_EQ(p.scriptLeft(), 0u);
        EXPECT_NE(fileContent(inner.path() / "!CANNA.KVL"), "<missing>");
        const std::string said = lines.str();
        EXPECT_NE(said.find(c.line), std::string::npos) << said;
        EXPECT_EQ(said.find("talmiro: "), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // Nothing half-written is left where the records go.
        std::error_code none;
        for (const auto& entry :
             std::filesystem::directory_iterator(inner.path() / ".talmiro" / "saves", none)) {
            ADD_FAILURE() << "left behind: " << entry.path();
        }
    }
}

// Several lost records still make one line.
TEST_F(SaveRecordRun, SeveralLostRecordsMakeOneLine) {
    writeFile(".talmiro", "not a folder");
    StartedProgram run{options()};
    HeadlessPlatform& p = run.platform;
    login(p, "ANNA", "OPC");
    p.pressScan(scan::F10);
    p.typeLine("");
    p.type("N");
    p.typeLine("3");
    login(p, "BEN", "OPC");
    p.pressScan(scan::F10);
    p.typeLine("");
    p.type("N");
    p.typeLine("1");
    EXPECT_EQ(run.program.runProgram(), 0);
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n!CBEN.KVL\n.talmiro\n");
    EXPECT_EQ(errors.str(),
              "talmiro: 2 score files are saved, but the details kept beside them could not be "
              "written (the last: ./.talmiro is in the way: it is not a folder)\n");
}

// The offset from UTC is the system's at that moment, whichever side of UTC it lies.
TEST(IsoLocalTime, CarriesTheSystemsOffset) {
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    struct Case {
        const char* zone;
        std::string_view text;
    };
    for (const Case& c :
         {Case{"UTC0", "2026-12-25T09:15:02+00:00"}, Case{"CET-1", "2026-12-25T09:15:02+01:00"},
          Case{"NST+3:30", "2026-12-25T09:15:02-03:30"}}) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(isoLocalTime({2026, 12, 25, 9, 15, 2, 40}), c.text) << c.zone;
    }
    if (before) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

}  // namespace
}  // namespace talmiro::testing
