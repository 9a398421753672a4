// Reads a score file back: the date and time of the save, the student's login name, section and
// score from line 1, and each word's wrong answers from the result log. It accepts exactly what
// the writer produces, so a damaged, edited or foreign file gets a reason instead of being
// half-read; so does a file that the writer's layout fits but no lesson can give (a score its
// words and wrong answers cannot explain, a name or section longer than a login takes). The bytes
// are the program's own character set; nothing is converted.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "records/score_file_format.h"

namespace talmiro {

// One word of the result log.
struct WordResult {
    bool reached = false;  // the drill came to the word (its entry is not empty)
    int wrongFirst = 0;    // wrong answers to the prefix/suffix question
    int wrongSecond = 0;   // wrong answers to the part-of-speech question
};

struct SavedAt {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct SavedResults {
    std::string nameOnLine1;  // "!", section letter, five letters of the login, ".KVL"
    SavedAt savedAt;
    // False for a file saved before anyone logged in: line 1 then has no student at all.
    bool hasStudent = false;
    std::string loginName;
    std::string section;
    long long score = 0;
    std::array<WordResult, kResultLogEntries + 1> words{};  // index 1..100

    int wrongFirstAnswers() const;
    int wrongSecondAnswers() const;
};

// Either the record of a score file or the reason it is not one.
class ScoreFileReading {
public:
    static ScoreFileReading success(SavedResults record);
    static ScoreFileReading failure(std::string reason);

    explicit operator bool() const { return record_.has_value(); }
    const SavedResults& record() const { return *record_; }
    SavedResults& record() { return *record_; }
    // Empty on success; otherwise one lower-case sentence saying what is wrong.
    const std::string& reason() const { return reason_; }

private:
    std::optional<SavedResults> record_;
    std::string reason_;
};

ScoreFileReading parseScoreFile(std::string_view bytes);

}  // namespace talmiro
