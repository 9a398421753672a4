// What the report should make of scripted answers, worked out apart from the report's own code:
// per word, how many students reached it, answered right at the first try, and which wrong
// answer most of them gave. The report's figures are checked against it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "report/class_results.h"
#include "report/detail_folder.h"

namespace talmiro::testing {

// Words in plain terms, apart from the report's own naming.
inline std::string affixWord(const std::string& reply) {
    const double v = std::atof(reply.c_str());
    return v == 1 ? "PREFIX" : v == 2 ? "SUFFIX" : "NEITHER";
}
inline std::string classWord(const std::string& reply) {
    static const std::map<std::string, std::string> names = {
        {"1", "VERB"}, {"2", "NOUN"}, {"3", "ADJECTIVE"}, {"4", "ADVERB"}, {"5", "PREPOSITION"}};
    return names.at(reply);
}

struct WordModel {
    int reached = 0;
    int rightFirstAffix = 0;
    int askedClass = 0;
    int rightFirstClass = 0;
    int rightFirstAll = 0;
    std::map<std::string, int> wrongBy;  // answer: students who gave it
};

// Each student's latest lesson (the last one of a login in `lessons`), judged by the word's own
// answers in `table`. A lesson is anything with a `login` and its `words` (ScriptedWord).
template <class ScriptedRun>
std::map<int, WordModel> modelOfLatest(const std::vector<ScriptedRun>& lessons,
                                       const WordTable& table) {
    std::map<std::string, const ScriptedRun*> latest;
    for (const ScriptedRun& lesson : lessons) {
        latest[lesson.login] = &lesson;
    }
    std::map<int, WordModel> model;
    for (const auto& [login, lesson] : latest) {
        for (std::size_t i = 0; i < lesson->words.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            const WordEntry& entry = table[index];
            const ScriptedWord& word = lesson->words[i];
            WordModel& m = model[index];
            ++m.reached;
            std::set<std::string> wrong;
            for (const std::string& reply : word.affix) {
                if (wrongReply(reply, entry.affixKind, -1, 2)) {
                    wrong.insert(affixWord(reply));
                }
            }
            m.rightFirstAffix += wrong.empty();
            if (!word.cls.empty()) {
                ++m.askedClass;
                bool classRight = true;
                for (const std::string& reply : word.cls) {
                    if (wrongReply(reply, entry.wordClass, entry.altWordClass, 5)) {
                        wrong.insert(classWord(reply));
                        classRight = false;
                    }
                }
                m.rightFirstClass += classRight;
            }
            m.rightFirstAll += wrong.empty();
            for (const std::string& answer : wrong) {
                ++m.wrongBy[answer];
            }
        }
    }
    return model;
}

// The report's tally of a word against the model: the counts, and the wrong answer most
// students gave (the first in alphabetical order of those tied).
inline void expectTallyMatches(const WordTally& tally, const WordModel& m) {
    EXPECT_EQ(tally.reached, m.reached);
    EXPECT_EQ(tally.studentsWithReplies, m.reached);
    EXPECT_EQ(tally.rightFirstAffix, m.rightFirstAffix);
    EXPECT_EQ(tally.askedClass, m.askedClass);
    EXPECT_EQ(tally.rightFirstClass, m.rightFirstClass);
    EXPECT_EQ(tally.rightFirstAll, m.rightFirstAll);
    int most = 0;
    std::string answer;
    for (const auto& [name, count] : m.wrongBy) {
        if (count > most) {
            most = count;
            answer = name;
        }
    }
    EXPECT_EQ(tally.commonWrong, answer);
    EXPECT_EQ(tally.commonWrongStudents, most);
}

}  // namespace talmiro::testing
