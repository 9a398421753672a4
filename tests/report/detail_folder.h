// A class's folder whose saves keep their details: score files written by the program's own
// writer, each with the record a save keeps beside it (the list it taught and every reply), and
// the copies of the lists taught. The replies are scripted per student and word; the score
// file's wrong answers are counted from them by the same rules the drill judges by.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/word_list_file.h"
#include "records/save_record.h"
#include "records/saved_lesson.h"
#include "records/temp_directory.h"

namespace talmiro::testing {

struct ScriptedWord {
    std::vector<std::string> affix;  // every reply to the first question, as typed
    std::vector<std::string> cls;    // and to the second
    bool finished = true;
};

struct ScriptedLesson {
    std::string login;
    std::string section;
    std::vector<ScriptedWord> words;  // words 1.. in order, as far as the drill came
    LessonEnding ending = LessonEnding::Finished;
    LocalTime at{2026, 12, 21, 9, 30, 0, 0};
};

inline WordEntry wordEntry(std::string word, std::string root, std::string affix, int kind, int cls,
                           int alt, std::string hint) {
    return {std::move(word), std::move(root), std::move(affix), kind, cls, alt, std::move(hint)};
}

inline WordTable tableOf(const std::vector<WordEntry>& words) {
    WordTable table;
    for (std::size_t i = 0; i < words.size(); ++i) {
        table[static_cast<int>(i) + 1] = words[i];
    }
    table[static_cast<int>(words.size()) + 1].word = std::string(kSentinelWord);
    return table;
}

// Keeps the list's copy in the program folder, as a lesson of it does; returns its identity.
inline ListIdentity keepListCopy(const WordTable& table, const std::string& title) {
    const std::string bytes = writeWordList(table, title);
    ListIdentity identity{sha256Digest(bytes), title, false};
    const std::filesystem::path copy =
        std::filesystem::path(".talmiro") / listCopyPath(identity.digest);
    std::filesystem::create_directories(copy.parent_path());
    writeFile(copy, bytes);
    return identity;
}

// A wrong reply as the drill judges it: not the answer, and not above the highest answer
// (which is only asked again). A reply that is no number counts as 0.
inline bool wrongReply(const std::string& reply, int answer, int alt, int highest) {
    const double value = std::atof(reply.c_str());
    return value != answer && !(alt >= 1 && alt <= 5 && value == alt) && value <= highest;
}

// Saves the lesson's score file with the program's writer and keeps its record beside it.
// `table` gives the right answers; `list` the identity recorded (built in when empty).
inline std::string saveScripted(const ScriptedLesson& lesson, const WordTable& table,
                                const ListIdentity& list) {
    SavedLesson saved(lesson.login, lesson.section);
    saved.upTo(static_cast<int>(lesson.words.size())).savedAt(lesson.at);
    long long score = 0;
    for (std::size_t i = 0; i < lesson.words.size(); ++i) {
        const WordEntry& entry = table[static_cast<int>(i) + 1];
        const ScriptedWord& word = lesson.words[i];
        int wrongFirst = 0;
        int wrongSecond = 0;
        for (const std::string& reply : word.affix) {
            wrongFirst += wrongReply(reply, entry.affixKind, -1, 2);
            score += reply == std::to_string(entry.affixKind);
        }
        for (const std::string& reply : word.cls) {
            wrongSecond += wrongReply(reply, entry.wordClass, entry.altWordClass, 5);
            score += reply == std::to_string(entry.wordClass) ||
                     reply == std::to_string(entry.altWordClass);
        }
        score -= wrongFirst + wrongSecond;
        if (wrongFirst + wrongSecond > 0) {
            saved.missed(static_cast<int>(i) + 1, wrongFirst, wrongSecond);
        }
    }
    saved.scored(score);
    const std::string name = saveLesson(saved);

    SaveRecord record;
    record.scoreFileName = name;
    record.scoreFileDigest = sha256Digest(fileContent(name));
    record.list = list;
    record.display = "headless";
    record.startedAt = "2026-12-21T09:00:00+01:00";
    record.endedAt = "2026-12-21T09:30:00+01:00";
    record.ending = lesson.ending;
    for (std::size_t i = 0; i < lesson.words.size(); ++i) {
        WordDetail detail;
        detail.index = static_cast<int>(i) + 1;
        detail.affixReplies = lesson.words[i].affix;
        detail.classReplies = lesson.words[i].cls;
        detail.finished = lesson.words[i].finished;
        detail.goOnMs = detail.finished ? 4000 : -1;
        record.words.push_back(std::move(detail));
    }
    const std::filesystem::path path =
        std::filesystem::path(".talmiro") / saveRecordPath(record.scoreFileDigest);
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, saveRecordText(record));
    return name;
}

// The test class of the report's checks. Four words: a prefix, two suffixes (one with a second
// class), one without an affix.
inline WordTable unitFour() {
    return tableOf({
        wordEntry("UNKIND", "KIND", "UN", AffixPrefix, ClassAdjective, 0, "NOT KIND."),
        wordEntry("PLAYER", "PLAY", "ER", AffixSuffix, ClassNoun, 0, "ONE WHO PLAYS."),
        wordEntry("QUICKLY", "QUICK", "LY", AffixSuffix, ClassAdverb, ClassAdjective,
                  "IN A QUICK WAY."),
        wordEntry("TABLE", "x", "x", AffixNeither, ClassNoun, 0, "A PIECE OF FURNITURE."),
    });
}

inline const std::vector<ScriptedWord> kAllRight = {
    {{"1"}, {"3"}}, {{"2"}, {"2"}}, {{"2"}, {"4"}}, {{"0"}, {}}};

// Every kind of wrong answer: the other affix, none, a class, a reply above the highest answer
// (asked again, not wrong), text; F10 in the middle of a word; a retake.
inline std::vector<ScriptedLesson> unitFourClass() {
    return {
        {"ANNA", "OPA", kAllRight},
        {"BEN",
         "OPA",
         {{{"2", "1"}, {"2", "3"}}, {{"1", "2"}, {"2"}}, {{"2"}, {"4"}}, {{"1", "0"}, {}}}},
        {"CARL",
         "OPB",
         {{{"2", "1"}, {"3"}}, {{"0", "1", "2"}, {"3", "2"}}, {{"0"}, {}, false}},
         LessonEnding::Hotkey},
        {"DANA",
         "OPB",
         {{{"9", "0", "1"}, {"1", "3"}}, {{"2"}, {"2"}}, {{"2"}, {"5", "3"}}, {{"0"}, {}}}},
        {"EVA",
         "OPB",
         {{{"2", "1"}, {"3"}}, {{"X", "2"}, {"2"}, false}},
         LessonEnding::WindowClosed},
        {"EVA", "OPB", kAllRight},
    };
}

}  // namespace talmiro::testing
