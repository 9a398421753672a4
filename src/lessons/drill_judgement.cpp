#include "lessons/drill_judgement.h"

#include "data/result_log.h"
#include "data/word_table.h"

namespace talmiro {

namespace {

// The highest answer of each question: a reply above it is no answer at all, only asked again.
constexpr double kHighestAffixAnswer = AffixSuffix;
constexpr double kHighestClassAnswer = ClassPreposition;

constexpr Judgement kAccepted{ReplyKind::Accepted, +1, {}};
constexpr Judgement kAskedAgain{ReplyKind::AskedAgain, 0, {}};

bool isClass(int number) {
    return number >= ClassVerb && number <= ClassPreposition;
}

}  // namespace

Judgement judgeAffixReply(const WordEntry& entry, double reply) {
    if (reply == entry.affixKind) {
        return kAccepted;
    }
    if (reply > kHighestAffixAnswer) {
        return kAskedAgain;
    }
    return {ReplyKind::Wrong, -1, kAffixWrongMarker};
}

Judgement judgeClassReply(const WordEntry& entry, double reply) {
    if (reply == entry.wordClass || (isClass(entry.altWordClass) && reply == entry.altWordClass)) {
        return kAccepted;
    }
    if (reply > kHighestClassAnswer) {
        return kAskedAgain;
    }
    return {ReplyKind::Wrong, -1, kClassWrongMarker};
}

Judgement judgeGoOnReply(std::string_view reply) {
    // The gate is no question: going on earns nothing.
    return reply == "G" ? Judgement{ReplyKind::Accepted, 0, {}} : kAskedAgain;
}

}  // namespace talmiro
