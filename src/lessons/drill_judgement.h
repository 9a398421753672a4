// The drill's judgement, apart from its screens: what a reply to each of its questions is, what
// it does to the score and what it adds to the word's result-log entry. Pure functions of the
// reply and the word; the screens show the outcome, and carry out its score change and marker
// at their own moments (see drill_questions.cpp), which is what F10 can interrupt.
#pragma once

#include <string_view>

namespace talmiro {

struct WordEntry;

enum class ReplyKind {
    Accepted,    // the question is done
    AskedAgain,  // the same prompt again; nothing else changes
    Wrong,       // a point off and a marker; the question is asked anew
};

struct Judgement {
    ReplyKind kind;
    int scoreChange;          // added to the current student's score
    std::string_view marker;  // appended to the word's result-log entry; empty for none
    bool operator==(const Judgement&) const = default;
};

// The first question: 1 prefix, 2 suffix, 0 neither. Replies are compared as numbers, so a
// fraction or a negative number is a reply like any other.
Judgement judgeAffixReply(const WordEntry& entry, double reply);

// The second question: the part of speech 1..5. The word's second class counts only when it is
// a class (1..5); a larger value there stands for none.
Judgement judgeClassReply(const WordEntry& entry, double reply);

// The go-on gate after the hint: only a capital G with nothing after it goes on.
Judgement judgeGoOnReply(std::string_view reply);

}  // namespace talmiro
