// The results of a class, gathered from the score files of one folder: every student with every
// saved attempt, every word with how many students missed it, and every file that was skipped
// or needs a second look.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/word_table.h"
#include "records/save_record.h"
#include "records/score_file_reader.h"
#include "report/score_folder.h"

namespace talmiro {

struct Attempt {
    std::string file;
    int backup = 0;  // 0: the current file, the latest save; N: NAME.KVL.~N~, a higher N later
    SavedResults record;
    std::optional<SaveRecord> details;  // every reply and how it ended, where a record was kept
    int wordsReached = 0;               // words the drill came to
    int stoppedAt = 0;                  // the last word it came to
    bool unfinished = false;
    // How the lesson ended: "finished", "F10", "window closed", ...; from the score file alone
    // where no record was kept.
    std::string ending;

    // "stopped at word 20 of 48, F10"; empty for a finished attempt.
    std::string progressText(int wordCount) const;
};

// One student: one login name in one section. Two students whose logins share their first
// five letters share a file name on disk, so their files can be backups of each other.
struct StudentHistory {
    std::string loginName;  // as in the file, in the program's character set
    std::string section;
    std::vector<Attempt> attempts;  // in the order they arrived, oldest first

    // The first finished attempt; the first of all when none was finished.
    const Attempt& first() const;
    const Attempt& latest() const { return attempts.back(); }
    // The highest score of the finished attempts (of all, when none was finished); of equal
    // ones, the earliest.
    const Attempt& best() const;
};

struct WordTally {
    int index = 0;
    std::string word;
    int missedFirst = 0;      // students with a wrong answer to the prefix/suffix question
    int missedSecond = 0;     // students with a wrong answer to the part-of-speech question
    int missedAny = 0;        // students with either
    int reached = 0;          // students whose drill came to the word
    int wrongFirst = 0;       // wrong answers in all, first question
    int wrongSecond = 0;      // and second question
    int rightFirstAffix = 0;  // students right at the first try, first question
    int askedClass = 0;       // students who came to the second question
    int rightFirstClass = 0;  // of them, right at the first try
    int rightFirstAll = 0;    // students right at the first try to every question they were asked
    // The wrong answer given by most students (of those with replies kept), in words: "PREFIX";
    // empty when none was recorded.
    std::string commonWrong;
    int commonWrongStudents = 0;
    int studentsWithReplies = 0;  // students who reached the word and whose replies were kept

    // rightFirstAll / reached, "0.00" to "1.00"; "" when nobody reached the word.
    std::string facilityText() const;
};

struct FileNote {
    std::string file;
    std::string text;
};

struct ClassResults {
    ListIdentity list;               // the built-in list unless a record named another
    bool listKnown = true;           // false when the list's copy was missing: words by number only
    std::vector<WordEntry> entries;  // index 1..wordCount, as words
    int maximumScore = 0;
    int wordCount = 0;                     // words of the table, before its sentinel
    std::vector<std::string> words;        // index 1..wordCount; index 0 unused
    std::vector<StudentHistory> students;  // by section, then login name
    std::vector<WordTally> wordTallies;    // most missed first, from each student's latest attempt
    std::vector<FileNote> skipped;         // not read: not a score file, damaged, no student
    std::vector<FileNote> notices;         // read, but worth a look
    // Why the folder could not be listed (in part or at all); empty when it was. The results
    // then hold only what could be read, and no page may call them complete.
    std::string folderProblem;

    int attemptCount() const;
    int earlierAttemptCount() const { return attemptCount() - static_cast<int>(students.size()); }
};

// The results of a folder, one part per word list taught, the built-in one first, then by title.
struct FolderResults {
    std::vector<ClassResults> lists;
    std::vector<FileNote> skipped;
    std::vector<FileNote> notices;
    std::string folderProblem;

    int studentCount() const;
};

// Which results a report shows: one section, a range of save dates (inclusive, YYYY-MM-DD).
struct ReportFilter {
    std::string section;  // as typed at login, in capitals; empty for every section
    std::string since;
    std::string until;
    bool keeps(const SavedResults& record) const;
    // "section OPC, 2026-12-01 to 2026-12-31", for a page's heading; empty for all results.
    std::string description() const;
};

struct ScoreStats {
    int students = 0;
    std::string mean;    // one decimal
    std::string median;  // one decimal
};
// Of the students' latest attempts, those of `section` (every section when empty).
ScoreStats scoreStats(const std::vector<StudentHistory>& students, const std::string* section);

// YYYY-MM-DD and HH:MM:SS.
std::string isoDate(const SavedAt& at);
std::string isoTime(const SavedAt& at);

// part / whole as a percentage with one decimal ("33.3"), rounded half up; "0.0" for no whole.
std::string percentText(long long part, long long whole);

// The words of the table that an attempt got wrong at least once, in table order.
std::vector<std::string> wordsMissed(const ClassResults& results, const SavedResults& record);

ClassResults gatherClassResults(const std::vector<FolderFile>& files, const WordTable& table);
// The same for a folder as readScoreFolder found it, its listing's failure included.
ClassResults gatherClassResults(const ScoreFolder& folder, const WordTable& table);

// Every list's results of a folder read with readScoreFolder from `path`, the records and list
// copies beside the score files included.
FolderResults gatherFolderResults(ScoreFolder folder, const std::filesystem::path& path,
                                  const ReportFilter& filter = {});

// In words: "PREFIX", "SUFFIX", "NEITHER" for the first question, "VERB" ... "PREPOSITION" for
// the second, and any other reply as typed in quotes.
std::string affixAnswerName(std::string_view reply);
std::string classAnswerName(std::string_view reply);
// Whether a reply is a wrong answer as the drill judges it: not the answer, and not above the
// highest answer (that is only asked again); a reply that is no number counts as 0.
bool isWrongAffix(const WordEntry& entry, std::string_view reply);
bool isWrongClass(const WordEntry& entry, std::string_view reply);
// The replies an attempt's record kept for word `index`; none without a record.
const WordDetail* detailOf(const Attempt& attempt, int index);

// The right answers of a word, in the same words ("NOUN or VERB").
std::string rightAffixName(const WordEntry& entry);
std::string rightClassName(const WordEntry& entry);

// One wording for the two questions' figures everywhere the report shows them.
inline constexpr const char* kWrongAffixAnswers = "Wrong prefix/suffix answers";
inline constexpr const char* kWrongClassAnswers = "Wrong part-of-speech answers";
inline constexpr const char* kMissedAffixQuestion = "Missed the prefix/suffix question";
inline constexpr const char* kMissedClassQuestion = "Missed the part-of-speech question";
inline constexpr const char* kRightFirstAffix = "Right first time, prefix/suffix";
inline constexpr const char* kRightFirstClass = "Right first time, part of speech";
inline constexpr const char* kFacilityNote =
    "Facility index: the share of the students who reached a word that answered every question "
    "about it right at the first try (1.00 all of them, 0.00 none); a word below 0.50 needs "
    "teaching again.";

// "5 of 12 answered PREFIX for CLEANER", of the students whose replies were kept; empty when
// none of them gave a wrong answer.
std::string commonWrongText(const WordTally& word);

// One list's results as a folder's, the list's notes moved to the folder.
FolderResults asFolderResults(const ClassResults& results);

}  // namespace talmiro

namespace talmiro {

// A word list's file by its digest, where one is kept (a database, a folder's list copies);
// nullopt when there is none.
using ListFileLookup = std::function<std::optional<std::string>(const std::string& digest)>;

// Every list's results of `files`, their records already in `details` (as the class server
// keeps them), each file under the list its record names, that list's words read from
// `listFile`; a file without a record, or of the built-in list, under the built-in words.
FolderResults gatherResultsByList(std::vector<FolderFile> files, const ListFileLookup& listFile,
                                  const ReportFilter& filter = {});

}  // namespace talmiro
