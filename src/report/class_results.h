// The results of a class, gathered from the score files of one folder: every student with every
// saved attempt, every word with how many students missed it, and every file that was skipped
// or needs a second look.
#pragma once

#include <string>
#include <vector>

#include "data/word_table.h"
#include "records/score_file_reader.h"
#include "report/score_folder.h"

namespace talmiro {

struct Attempt {
    std::string file;
    int backup = 0;  // 0: the current file, the latest save; N: NAME.KVL.~N~, a higher N later
    SavedResults record;
};

// One student: one login name in one section. Two students whose logins share their first
// five letters share a file name on disk, so their files can be backups of each other.
struct StudentHistory {
    std::string loginName;  // as in the file, in the program's character set
    std::string section;
    std::vector<Attempt> attempts;  // in the order they arrived, oldest first

    const Attempt& first() const { return attempts.front(); }
    const Attempt& latest() const { return attempts.back(); }
    // The highest score; of equal ones, the earliest.
    const Attempt& best() const;
};

struct WordTally {
    int index = 0;
    std::string word;
    int missedFirst = 0;   // students with a wrong answer to the prefix/suffix question
    int missedSecond = 0;  // students with a wrong answer to the part-of-speech question
    int missedAny = 0;     // students with either
    int reached = 0;       // students whose drill came to the word
    int wrongFirst = 0;    // wrong answers in all, first question
    int wrongSecond = 0;   // and second question
};

struct FileNote {
    std::string file;
    std::string text;
};

struct ClassResults {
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

// One wording for the two questions' figures everywhere the report shows them.
inline constexpr const char* kWrongAffixAnswers = "Wrong prefix/suffix answers";
inline constexpr const char* kWrongClassAnswers = "Wrong part-of-speech answers";
inline constexpr const char* kMissedAffixQuestion = "Missed the prefix/suffix question";
inline constexpr const char* kMissedClassQuestion = "Missed the part-of-speech question";

}  // namespace talmiro
