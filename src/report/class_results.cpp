/*
 * Turns the score files of a folder into results by word list, student and attempt, and works out
 * the figures and phrases shown for them. The folder entry points group files by list key in
 * gatherByList; gatherList then parses, filters and places each file, puts a student's attempts in
 * order of arrival and drops repeated saves, and tallyWords counts the latest attempts word by
 * word. Words, entries and record slots are numbered from 1, with slot 0 a filler, while tallies
 * start at 0. placeAttempt must have run on an attempt before first, best, progressText or the
 * tallies read it.
 */
#include "report/class_results.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "data/word_points.h"
#include "records/score_file.h"
#include "report/pc_text.h"
#include "report/save_details.h"

namespace talmiro {

namespace {

// Changes a to z and nothing else, whatever the locale, so accented letters in PC codes keep their
// bytes and compare exactly.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperText(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}

// Capitals and small letters together, then exactly, so "anna" and "ANNA" stay two entries
// side by side.
bool nameBefore(std::string_view a, std::string_view b) {
    // The exact comparison on a tie also gives std::sort a strict order in which two different
    // names never count as equal.
    const std::string ua = upperText(a);
    const std::string ub = upperText(b);
    return ua != ub ? ua < ub : a < b;
}

using Identity = std::pair<std::string, std::string>;  // section, login name

std::string describe(const Identity& who) {
    return pcTextToUtf8(who.second) + " (" +
           (who.first.empty() ? "no section" : pcTextToUtf8(who.first)) + ")";
}

// The order the attempts arrived in. A save keeps the file it replaces as the next backup
// number, so the current file is the latest and a higher number is later than a lower one;
// the date inside a file says only what its sender's clock said, and never outranks that.
// Files of different names (a copy in small letters) fall back on their dates.
auto arrivalOrder(const Attempt& attempt) {
    const SavedAt& t = attempt.record.savedAt;
    // The current file has backup number 0 and must sort last, so it takes the largest int:
    // backups 1 and 2 and the current file become 1, 2 and INT_MAX. The date after it decides
    // between files of equal number.
    const int age = attempt.backup == 0 ? INT_MAX : attempt.backup;
    return std::make_tuple(age, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Compares the date, the score and the three figures of each logged word, but not the student or
// the kept replies. gatherList calls it within one student's attempts, so the identity already
// agrees.
bool sameSave(const SavedResults& a, const SavedResults& b) {
    const auto when = [](const SavedAt& t) {
        return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
    };
    if (when(a.savedAt) != when(b.savedAt) || a.score != b.score) {
        return false;
    }
    for (int i = 1; i <= kResultLogEntries; ++i) {
        const WordResult& x = a.words[i];
        const WordResult& y = b.words[i];
        if (x.reached != y.reached || x.wrongFirst != y.wrongFirst ||
            x.wrongSecond != y.wrongSecond) {
            return false;
        }
    }
    return true;
}

// One accepted file under its score file name: whose results it holds, its backup number, and its
// name as shown in notices.
struct Placed {
    Identity who;
    int backup = 0;
    std::string file;
};

void noteStrangers(const std::map<std::string, std::vector<Placed>>& byStem,
                   std::vector<FileNote>& notices) {
    for (const auto& [stem, placed] : byStem) {
        // The owner of a name is the student of the current file, or of the newest backup when
        // the current file is missing or unreadable.
        const Placed* owner = &placed.front();
        for (const Placed& p : placed) {
            // With backups 1 and 3 and the current file, the owner moves from 1 to 3 to the
            // current file. Once the owner has number 0, no higher backup can displace it.
            if (p.backup == 0 || (owner->backup != 0 && p.backup > owner->backup)) {
                owner = &p;
            }
        }
        for (const Placed& p : placed) {
            if (p.who != owner->who) {
                notices.push_back({p.file, "holds the results of " + describe(p.who) + ", not of " +
                                               describe(owner->who) +
                                               ": their logins share a score file name"});
            }
        }
    }
}

// Kept as doubles so that a reply is compared with its fraction intact: 1.5 equals none of the
// whole-numbered kinds instead of being cut down to 1.
constexpr double kNeither = AffixNeither;
constexpr double kPrefix = AffixPrefix;
constexpr double kSuffix = AffixSuffix;
constexpr int kFirstClass = ClassVerb;
constexpr int kLastClass = ClassPreposition;

// The value a reply is judged by: its leading number, as the drill reads it; none for text.
std::optional<double> replyValue(std::string_view reply) {
    // Nearly every reply is one digit, read here without a copy for strtod.
    if (reply.size() == 1 && reply[0] >= '0' && reply[0] <= '9') {
        return reply[0] - '0';
    }
    // strtod needs a terminated text, which a string_view does not promise, hence the copy.
    const std::string text(reply);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // An end pointer that has not moved means no number was read: "2x" gives 2, "x" gives none.
    if (end == text.c_str()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// A reply without a leading number is judged as 0. A number above kSuffix is not counted as a
// wrong answer, so it never enters the tally of wrong answers.
bool isWrongAffix(const WordEntry& entry, std::string_view reply) {
    const std::optional<double> value = replyValue(reply);
    const double v = value.value_or(0);
    return v != entry.affixKind && v <= kSuffix;
}

bool isWrongClass(const WordEntry& entry, std::string_view reply) {
    const std::optional<double> value = replyValue(reply);
    const double v = value.value_or(0);
    // An alternative class counts just when it lies in the range of real classes; any other value
    // means the word has one right class. Replies above kLastClass are not counted as wrong, as
    // with the affix.
    const bool alt = entry.altWordClass >= ClassVerb && entry.altWordClass <= ClassPreposition;
    return v != entry.wordClass && !(alt && v == entry.altWordClass) && v <= kLastClass;
}

// Returns null when the attempt has no kept replies or none for this word. The pointer leads into
// the attempt itself, so it must not outlive it or a change to its words.
const WordDetail* detailOf(const Attempt& attempt, int index) {
    if (!attempt.details) {
        return nullptr;
    }
    // Words are kept in the order reached, which is the list's order: word N is the Nth.
    const std::vector<WordDetail>& words = attempt.details->words;
    const std::size_t at = static_cast<std::size_t>(index - 1);
    // Testing the stored index guards the shortcut: if word 3 has no entry, the third place holds
    // word 4 and the search below takes over. An index of 0 wraps round to a huge position, but
    // the first test stops it before use.
    if (index >= 1 && at < words.size() && words[at].index == index) {
        return &words[at];
    }
    for (const WordDetail& word : words) {
        if (word.index == index) {
            return &word;
        }
    }
    return nullptr;
}

namespace {

// Whether the drill put the second question of a reached word: kept in the record (`detail`,
// the word's replies, where kept), else known from a wrong answer to it or from the drill
// having gone past the word.
bool askedSecond(const Attempt& attempt, int index, const WordEntry& entry,
                 const WordDetail* detail) {
    if (detail) {
        return !detail->classReplies.empty();
    }
    // Without kept replies this is inferred. In an attempt that stopped at word 12, word 11 was
    // asked its second question because the drill went on to 12; word 12 itself counts as asked
    // only if a wrong second answer shows it. A word with neither affix has no second question.
    const WordResult& result = attempt.record.words[index];
    return entry.affixKind != AffixNeither &&
           (result.wrongSecond > 0 || index < attempt.stoppedAt || !attempt.unfinished);
}

// The names of the wrong answers nearly every reply gives, counted by their place here rather
// than by their text: a year's records give hundreds of thousands of them.
constexpr std::array<std::string_view, 8> kAnswerNames = {
    "ADJECTIVE", "ADVERB", "NEITHER", "NOUN", "PREFIX", "PREPOSITION", "SUFFIX", "VERB"};

// The place of a reply's name in kAnswerNames, and otherwise its name in words.
struct AnswerName {
    // Stays -1 when the name is not in kAnswerNames; `other` is then the one to read.
    int common = -1;
    std::string other;
};

AnswerName answerName(std::string_view reply, bool affix) {
    AnswerName name;
    std::string text = affix ? affixAnswerName(reply) : classAnswerName(reply);
    const auto found = std::find(kAnswerNames.begin(), kAnswerNames.end(), text);
    if (found != kAnswerNames.end()) {
        name.common = static_cast<int>(found - kAnswerNames.begin());
    } else {
        name.other = std::move(text);
    }
    return name;
}

// A one-digit reply, as nearly every one is, named without making its name: the name is one of
// a handful, looked up once for each digit.
class AnswerNames {
public:
    AnswerNames() {
        for (int digit = 0; digit <= 9; ++digit) {
            const char reply[] = {static_cast<char>('0' + digit), '\0'};
            // A digit whose name is not in the table keeps -1 here, and `of` then falls back to
            // making the name in full.
            affix_[digit] = answerName(reply, true).common;
            class_[digit] = answerName(reply, false).common;
        }
    }
    AnswerName of(std::string_view reply, bool affix) const {
        if (reply.size() == 1 && reply[0] >= '0' && reply[0] <= '9') {
            const int common = (affix ? affix_ : class_)[reply[0] - '0'];
            if (common >= 0) {
                return {common, {}};
            }
        }
        return answerName(reply, affix);
    }

private:
    std::array<int, 10> affix_{};
    std::array<int, 10> class_{};
};

// The students who gave each wrong answer to one word.
struct WrongAnswerCounts {
    // Counts by place in kAnswerNames; names outside that table are counted by text in `others`.
    // The two are merged once all students are read.
    std::array<int, kAnswerNames.size()> common{};
    std::map<std::string, int> others;
};

std::vector<WordTally> tallyWords(const std::vector<StudentHistory>& students,
                                  const std::vector<std::string>& words,
                                  const std::vector<WordEntry>& entries) {
    // The filler in slot 0 gets no tally, so word N is found at N - 1 throughout. The test for an
    // empty list keeps size() - 1 from wrapping round.
    std::vector<WordTally> tallies(words.empty() ? 0 : words.size() - 1);
    std::vector<WrongAnswerCounts> wrongAnswers(tallies.size());
    for (std::size_t index = 1; index < words.size(); ++index) {
        tallies[index - 1].index = static_cast<int>(index);
        tallies[index - 1].word = words[index];
    }
    const AnswerNames names;
    // Student by student, each one's record read through once, not once per word.
    std::vector<std::string> givenOthers;
    for (const StudentHistory& student : students) {
        // One attempt stands for the student, so someone with five saves weighs no more than
        // someone with one.
        const Attempt& attempt = student.latest();
        for (std::size_t index = 1; index < words.size(); ++index) {
            const int i = static_cast<int>(index);
            const WordEntry& entry = entries[index];
            WordTally& tally = tallies[index - 1];
            const WordResult& result = attempt.record.words[index];
            tally.reached += result.reached;
            // The missed figures count students and the wrong figures count answers: three wrong
            // first replies by one student add 1 to missedFirst and 3 to wrongFirst.
            tally.missedFirst += result.wrongFirst > 0;
            tally.missedSecond += result.wrongSecond > 0;
            tally.missedAny += result.wrongFirst + result.wrongSecond > 0;
            tally.wrongFirst += result.wrongFirst;
            tally.wrongSecond += result.wrongSecond;
            // A word not reached must not pass for one answered right: its counts of wrong answers
            // are zero too.
            if (!result.reached) {
                continue;
            }
            const WordDetail* detail = detailOf(attempt, i);
            tally.rightFirstAffix += result.wrongFirst == 0;
            const bool second = askedSecond(attempt, i, entry, detail);
            tally.askedClass += second;
            // Needs `second`, since a question that was never put also shows no wrong answers.
            tally.rightFirstClass += second && result.wrongSecond == 0;
            tally.rightFirstAll += result.wrongFirst + result.wrongSecond == 0;
            if (detail) {
                ++tally.studentsWithReplies;
                // Each wrong answer once per student, however often it was given.
                unsigned givenCommon = 0;
                givenOthers.clear();
                // Notes a name once for this student, as a bit for a common name or a text for
                // another. Replying NOUN twice sets bit 3 twice and still adds one student. Affix
                // and class answers can share the bits because their names do not overlap.
                const auto note = [&](std::string_view reply, bool affix) {
                    AnswerName name = names.of(reply, affix);
                    if (name.common >= 0) {
                        givenCommon |= 1u << name.common;
                    } else if (std::find(givenOthers.begin(), givenOthers.end(), name.other) ==
                               givenOthers.end()) {
                        givenOthers.push_back(std::move(name.other));
                    }
                };
                for (const std::string_view reply : detail->affixReplies) {
                    if (isWrongAffix(entry, reply)) {
                        note(reply, true);
                    }
                }
                for (const std::string_view reply : detail->classReplies) {
                    if (isWrongClass(entry, reply)) {
                        note(reply, false);
                    }
                }
                WrongAnswerCounts& counts = wrongAnswers[index - 1];
                for (std::size_t n = 0; n < kAnswerNames.size(); ++n) {
                    counts.common[n] += (givenCommon >> n) & 1u;
                }
                for (const std::string& answer : givenOthers) {
                    ++counts.others[answer];
                }
            }
        }
    }
    for (std::size_t at = 0; at < tallies.size(); ++at) {
        WordTally& tally = tallies[at];
        std::map<std::string, int>& counts = wrongAnswers[at].others;
        for (std::size_t n = 0; n < kAnswerNames.size(); ++n) {
            if (wrongAnswers[at].common[n] > 0) {
                // Brings the common names into the alphabetical map with the rest. None can clash
                // with a name already there, because answerName puts a text in `other` only when
                // it is not in the table.
                counts.emplace(kAnswerNames[n], wrongAnswers[at].common[n]);
            }
        }
        // Of answers given by as many students, the first in alphabetical order.
        for (const auto& [answer, count] : counts) {
            // Strictly greater, so a later answer with an equal count does not replace the earlier
            // one: with NOUN and VERB at 4 students each, NOUN stays.
            if (count > tally.commonWrongStudents) {
                tally.commonWrong = answer;
                tally.commonWrongStudents = count;
            }
        }
    }
    // The words that need teaching first: the lowest share right at the first try, then the
    // most students who missed it.
    std::stable_sort(tallies.begin(), tallies.end(), [](const WordTally& a, const WordTally& b) {
        // The two shares are compared by cross-multiplying, with no division and no rounding. For
        // 3 of 4 against 5 of 8 the products are 24 and 20, so the second word has the lower share
        // and comes first.
        const long long left = static_cast<long long>(a.rightFirstAll) * std::max(b.reached, 1);
        const long long right = static_cast<long long>(b.rightFirstAll) * std::max(a.reached, 1);
        // Words nobody reached have no share and go to the end of the list, whatever the products
        // say.
        if ((a.reached == 0) != (b.reached == 0)) {
            return b.reached == 0;
        }
        if (left != right) {
            return left < right;
        }
        // The greater pair comes first: more students who missed the word, then more wrong answers
        // in all. Words equal in everything keep their list order, as the sort is stable.
        return std::make_tuple(a.missedAny, a.wrongFirst + a.wrongSecond) >
               std::make_tuple(b.missedAny, b.wrongFirst + b.wrongSecond);
    });
    return tallies;
}

std::string_view endingWords(LessonEnding ending) {
    switch (ending) {
        case LessonEnding::Finished:
            return "finished";
        case LessonEnding::Hotkey:
            return "F10";
        case LessonEnding::WindowClosed:
            return "window closed";
        case LessonEnding::PageClosed:
            return "page closed";
        case LessonEnding::Signal:
            return "stopped from outside";
        case LessonEnding::Unknown:
            break;
    }
    return "ending not recorded";
}

// How far the attempt got and how it ended: from its record, else from its last entry.
void placeAttempt(Attempt& attempt, int wordCount) {
    // stoppedAt ends as the highest word reached and wordsReached as their number, so they differ
    // if the record has gaps. The count is added to what is there, so the attempt must come in
    // with zeros.
    for (int i = 1; i <= wordCount; ++i) {
        if (attempt.record.words[i].reached) {
            ++attempt.wordsReached;
            attempt.stoppedAt = i;
        }
    }
    if (attempt.details) {
        for (const WordDetail& word : attempt.details->words) {
            // The kept replies can go further than the record's marks: with marks up to word 7 and
            // an entry for word 8, stoppedAt becomes 8 and wordsReached stays 7. Entries outside
            // the list are passed over.
            if (word.index >= 1 && word.index <= wordCount && word.index > attempt.stoppedAt) {
                attempt.stoppedAt = word.index;
            }
        }
        const bool lastFinished =
            !attempt.details->words.empty() && attempt.details->words.back().finished;
        // A record that does not say how the lesson ended (the class server's record of a
        // browser's lesson) is judged by how far its words got.
        const bool endingKnown = attempt.details->ending != LessonEnding::Unknown;
        // Any one of three signs makes an attempt unfinished: a known ending other than Finished,
        // a stop short of the last word, or a last entry not finished. Leaving by F10 therefore
        // counts as unfinished even after the last word.
        attempt.unfinished = (endingKnown && attempt.details->ending != LessonEnding::Finished) ||
                             attempt.stoppedAt < wordCount || !lastFinished;
        // Without this, a complete attempt with no recorded ending would be labelled "ending not
        // recorded".
        if (!endingKnown && !attempt.unfinished) {
            attempt.ending = "finished";
            return;
        }
        // The record claims a finish its words do not bear out, so the label follows the words.
        if (attempt.details->ending == LessonEnding::Finished && attempt.unfinished) {
            attempt.ending = "saved before the end";
        } else {
            attempt.ending = endingWords(attempt.details->ending);
        }
        return;
    }
    attempt.unfinished = attempt.stoppedAt < wordCount;
    attempt.ending = attempt.unfinished ? "saved before the end" : "finished";
}

}  // namespace

// The earliest finished attempt, relying on the order of arrival set in gatherList; if none was
// finished, the earliest of all. There must be at least one attempt, which gatherList ensures by
// making a student from a saved file.
const Attempt& StudentHistory::first() const {
    for (const Attempt& attempt : attempts) {
        if (!attempt.unfinished) {
            return attempt;
        }
    }
    return attempts.front();
}

const Attempt& StudentHistory::best() const {
    const Attempt* best = nullptr;
    for (const Attempt& attempt : attempts) {
        // An unfinished attempt never beats a finished one here, even with a higher score. Of
        // equal scores the earlier attempt stays, because the comparison is strict.
        if (!attempt.unfinished && (!best || attempt.record.score > best->record.score)) {
            best = &attempt;
        }
    }
    if (best) {
        return *best;
    }
    // Reached when no attempt was finished: the highest score among them all, again the earlier
    // one on a tie.
    best = &attempts.front();
    for (const Attempt& attempt : attempts) {
        if (attempt.record.score > best->record.score) {
            best = &attempt;
        }
    }
    return *best;
}

std::string Attempt::progressText(int wordCount) const {
    if (!unfinished) {
        return {};
    }
    return "stopped at word " + std::to_string(stoppedAt) + " of " + std::to_string(wordCount) +
           ", " + ending;
}

std::string WordTally::facilityText() const {
    if (reached == 0) {
        return {};
    }
    // Whole-number rounding to the nearest hundredth: 2 right of 3 gives (400 + 3) / 6 = 67, shown
    // as 0.67. An unreached word has returned empty text above, so the divisor is not zero.
    const long long hundredths = (rightFirstAll * 200LL + reached) / (2LL * reached);
    char text[16];
    std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
    return text;
}

std::string commonWrongText(const WordTally& word) {
    if (word.commonWrongStudents == 0) {
        return {};
    }
    // The total is the students whose replies were kept, not all who reached the word, since the
    // answers of the others are unknown.
    return std::to_string(word.commonWrongStudents) + " of " +
           std::to_string(word.studentsWithReplies) + " answered " + word.commonWrong + " for " +
           word.word;
}

FolderResults asFolderResults(const ClassResults& results) {
    FolderResults folder;
    folder.folderProblem = results.folderProblem;
    folder.notices = results.notices;
    folder.skipped = results.skipped;
    // A class without students gives no list, yet its notices and skipped files still show at
    // folder level. They are cleared in the copied list so that they stand in one place.
    if (!results.students.empty()) {
        folder.lists.push_back(results);
        folder.lists.back().notices.clear();
        folder.lists.back().skipped.clear();
    }
    return folder;
}

// Adds up the lists, so a student with results in two lists counts twice.
int FolderResults::studentCount() const {
    int count = 0;
    for (const ClassResults& list : lists) {
        count += static_cast<int>(list.students.size());
    }
    return count;
}

bool ReportFilter::keeps(const SavedResults& record) const {
    // Capitals and small letters are alike here, unlike in scoreStats, where the section must
    // match exactly.
    if (!section.empty() && upperText(record.section) != upperText(section)) {
        return false;
    }
    const std::string date = isoDate(record.savedAt);
    // Dates compare as text because isoDate pads with zeros: "2026-12-09" sorts before
    // "2026-12-10". The limits must be written in the same form; both days are included, and an
    // empty limit is open.
    return (since.empty() || date >= since) && (until.empty() || date <= until);
}

namespace {

// num / den with one decimal, rounded half away from zero.
std::string tenthsText(long long num, long long den) {
    // The sign is set aside because integer division cuts towards zero. -1 / 4 is worked as (20 +
    // 4) / 8 = 3 tenths and shown as -0.3; a result that rounds to zero loses its sign, so -1 /
    // 100 is 0.0. The divisor must not be zero.
    const bool negative = (num < 0) != (den < 0) && num != 0;
    const long long a = num < 0 ? -num : num;
    const long long d = den < 0 ? -den : den;
    const long long tenths = (a * 20 + d) / (2 * d);
    return (negative && tenths != 0 ? "-" : "") + std::to_string(tenths / 10) + "." +
           std::to_string(tenths % 10);
}

}  // namespace

std::string ReportFilter::description() const {
    std::string text;
    if (!section.empty()) {
        text = "section " + section;
    }
    if (!since.empty() || !until.empty()) {
        text += text.empty() ? "" : ", ";
        if (since.empty()) {
            text += "up to " + until;
        } else if (until.empty()) {
            text += "from " + since;
        } else {
            text += since + " to " + until;
        }
    }
    return text;
}

// A null `section` takes all students. The latest attempt of each is used, and with no students
// the mean and median keep their initial values.
ScoreStats scoreStats(const std::vector<StudentHistory>& students, const std::string* section) {
    std::vector<long long> scores;
    for (const StudentHistory& student : students) {
        if (!section || student.section == *section) {
            scores.push_back(student.latest().record.score);
        }
    }
    ScoreStats stats;
    stats.students = static_cast<int>(scores.size());
    if (scores.empty()) {
        return stats;
    }
    std::sort(scores.begin(), scores.end());
    long long sum = 0;
    for (long long score : scores) {
        sum += score;
    }
    stats.mean = tenthsText(sum, static_cast<long long>(scores.size()));
    const std::size_t mid = scores.size() / 2;
    // With an even number the two middle scores are averaged: 10, 15, 20, 25 has mid 2, and 15 +
    // 20 over 2 gives 17.5.
    stats.median = scores.size() % 2 ? tenthsText(scores[mid], 1)
                                     : tenthsText(scores[mid - 1] + scores[mid], 2);
    return stats;
}

std::string affixAnswerName(std::string_view reply) {
    const std::optional<double> value = replyValue(reply);
    const double v = value.value_or(0);
    if (v == kNeither) {
        // Text without a number is judged as 0; where that means neither, the name carries what
        // was typed, so it is told apart, and counted apart, from a plain NEITHER.
        return value ? "NEITHER" : "NEITHER (\"" + std::string(reply) + "\")";
    }
    if (v == kPrefix) {
        return "PREFIX";
    }
    if (v == kSuffix) {
        return "SUFFIX";
    }
    return "\"" + std::string(reply) + "\"";
}

std::string classAnswerName(std::string_view reply) {
    // Looked up by class number, with an empty place for 0, so the names must stay in the order of
    // the class constants and reach as far as kLastClass.
    static const char* const kNames[] = {"", "VERB", "NOUN", "ADJECTIVE", "ADVERB", "PREPOSITION"};
    const std::optional<double> value = replyValue(reply);
    const double v = value.value_or(0);
    for (int c = kFirstClass; c <= kLastClass; ++c) {
        if (v == c) {
            return kNames[c];
        }
    }
    return "\"" + std::string(reply) + "\"";
}

// Named through the same function as the replies, so right and wrong answers read alike.
std::string rightAffixName(const WordEntry& entry) {
    return affixAnswerName(std::to_string(entry.affixKind));
}

// Empty for a word with neither affix, which has no second question. An alternative class in range
// is added, as in "NOUN or VERB".
std::string rightClassName(const WordEntry& entry) {
    if (entry.affixKind == AffixNeither) {
        return {};
    }
    std::string text = classAnswerName(std::to_string(entry.wordClass));
    if (entry.altWordClass >= ClassVerb && entry.altWordClass <= ClassPreposition) {
        text += " or " + classAnswerName(std::to_string(entry.altWordClass));
    }
    return text;
}

namespace {

// Three numbers parted by `separator` ("2026-12-01", "09:05:00"), the first in `firstWidth`
// digits, without a printf for each of the thousands of dates of a large report; printf's own
// form for numbers out of range.
std::string threeNumbers(int first, int firstWidth, int second, int third, char separator) {
    const int firstLimit = firstWidth == 4 ? 10000 : 100;
    if (first < 0 || first >= firstLimit || second < 0 || second >= 100 || third < 0 ||
        third >= 100) {
        char printed[48];
        // The buffer holds the longest case: three ints of up to 11 characters, two separators and
        // the closing null make 36.
        std::snprintf(printed, sizeof printed,
                      firstWidth == 4 ? "%04d%c%02d%c%02d" : "%02d%c%02d%c%02d", first, separator,
                      second, separator, third);
        return printed;
    }
    // Gives the last decimal digit, which needs a number that is not negative; the range test
    // above sees to that. For 2026 the four calls get 2, 20, 202 and 2026 and give 2, 0, 2, 6.
    const auto digit = [](int value) { return static_cast<char>('0' + value % 10); };
    std::string text;
    if (firstWidth == 4) {
        text += digit(first / 1000);
        text += digit(first / 100);
    }
    text += digit(first / 10);
    text += digit(first);
    text += separator;
    text += digit(second / 10);
    text += digit(second);
    text += separator;
    text += digit(third / 10);
    text += digit(third);
    return text;
}

}  // namespace

std::string isoDate(const SavedAt& at) {
    return threeNumbers(at.year, 4, at.month, at.day, '-');
}

std::string isoTime(const SavedAt& at) {
    return threeNumbers(at.hour, 2, at.minute, at.second, ':');
}

std::string percentText(long long part, long long whole) {
    if (whole <= 0) {
        return "0.0";
    }
    // Rounds to the nearest tenth in whole numbers: 2 of 3 gives (4000 + 3) / 6 = 667, shown as
    // 66.7.
    const long long tenths = (part * 2000 + whole) / (2 * whole);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The record must come from the list in `results`, since its words are matched by number alone.
std::vector<std::string> wordsMissed(const ClassResults& results, const SavedResults& record) {
    std::vector<std::string> missed;
    for (int i = 1; i <= results.wordCount; ++i) {
        if (record.words[i].wrongFirst + record.words[i].wrongSecond > 0) {
            missed.push_back(results.words[i]);
        }
    }
    return missed;
}

// Counts attempts after repeated saves were merged, so it can be lower than the number of files
// read.
int ClassResults::attemptCount() const {
    int count = 0;
    for (const StudentHistory& student : students) {
        count += static_cast<int>(student.attempts.size());
    }
    return count;
}

namespace {

// The record of a file the gathering owns is moved into its attempt, else copied.
std::optional<SaveRecord> takeDetails(FolderFile& file) {
    // Leaves the file's record emptied, so whatever else needs it, such as the list key or the
    // word count of an unknown list, must be read first.
    return std::move(file.details);
}
std::optional<SaveRecord> takeDetails(const FolderFile& file) {
    return file.details;
}

// File is FolderFile or const FolderFile, and that alone decides whether takeDetails moves or
// copies the kept replies.
template <typename File>
ClassResults gatherList(const std::vector<File*>& files, const TaughtList& list,
                        const ReportFilter& filter) {
    const WordTable& table = list.table;
    ClassResults results;
    results.list = list.identity;
    results.listKnown = list.known;
    results.maximumScore = list.known ? maximumScore(table) : 0;
    results.words.emplace_back();
    results.entries.emplace_back();
    // Ends at the sentinel word or at the table's capacity, whichever comes first. For an unknown
    // list the table is not read at all.
    for (int i = 1; list.known && i <= kWordCapacity && table[i].word != kSentinelWord; ++i) {
        results.words.push_back(table[i].word);
        results.entries.push_back(table[i]);
    }
    if (!list.known) {
        // Words by number, as far as any save of the list reached.
        int last = 0;
        for (const FolderFile* file : files) {
            if (file->details) {
                for (const WordDetail& word : file->details->words) {
                    // The cap keeps the word count within the record's log, so that later loops up
                    // to wordCount stay inside it. This pass comes before the main loop, which may
                    // move the details away.
                    last = std::max(last, std::min(word.index, kResultLogEntries));
                }
            }
        }
        for (int i = 1; i <= last; ++i) {
            results.words.push_back("word " + std::to_string(i));
            results.entries.emplace_back();
        }
    }
    results.wordCount = static_cast<int>(results.words.size()) - 1;

    std::map<Identity, std::vector<Attempt>> byStudent;
    std::map<std::string, std::vector<Placed>> byStem;
    for (File* each : files) {
        File& file = *each;
        const std::string shown = fileNameForDisplay(file.name);
        if (!file.unreadable.empty()) {
            results.skipped.push_back({shown, file.unreadable});
            continue;
        }
        ScoreFileReading reading = parseScoreFile(file.bytes);
        if (!reading) {
            results.skipped.push_back({shown, reading.reason()});
            continue;
        }
        SavedResults& record = reading.record();
        if (!record.hasStudent || record.loginName.empty()) {
            results.skipped.push_back(
                {shown, "saved before a student had logged in: it holds no results"});
            continue;
        }
        // Filtered files leave no trace among the skipped ones. As the test comes before the
        // checks below, they raise no notices either.
        if (!filter.keeps(record)) {
            continue;
        }
        const Identity who{record.section, record.loginName};
        // A score file keeps its name; a file whose line 1 gives another name was renamed, or
        // copied over from another student's file.
        if (upperText(diskFileName(record.nameOnLine1)) != upperText(file.parts.stem)) {
            results.notices.push_back({shown, "line 1 names " + pcTextToUtf8(record.nameOnLine1) +
                                                  ", the file of " + describe(who) +
                                                  ": renamed or copied from another file?"});
        }
        // Looks past the end of the list: with 40 words, a mark on word 41 or later is reported.
        // One notice per file is enough, so the loop stops at the first.
        for (int i = results.wordCount + 1; i <= kResultLogEntries; ++i) {
            if (record.words[i].reached) {
                results.notices.push_back(
                    {shown, "has results for word " + std::to_string(i) +
                                ", which the word list does not have; they are left out"});
                break;
            }
        }
        // The key is in capitals, so copies whose names differ only in letter case are compared
        // for their owner together.
        byStem[upperText(file.parts.stem)].push_back({who, file.parts.backup, shown});
        // The record is moved out here, so everything needed from it must be read above this
        // point. The zeros and the empty text are filled in by placeAttempt.
        Attempt attempt{shown, file.parts.backup, std::move(record), takeDetails(file), 0, 0, false,
                        {}};
        placeAttempt(attempt, results.wordCount);
        byStudent[who].push_back(std::move(attempt));
    }
    noteStrangers(byStem, results.notices);

    for (auto& [who, attempts] : byStudent) {
        std::sort(attempts.begin(), attempts.end(), [](const Attempt& a, const Attempt& b) {
            return arrivalOrder(a) < arrivalOrder(b);
        });
        // A backup made by a save that then failed is the very file it backs up: one attempt,
        // counted once under the later of the two names.
        std::vector<Attempt> distinct;
        for (Attempt& attempt : attempts) {
            // Each attempt is compared with the last one kept. If backup 2 and the current file
            // hold the same save, the current file takes its place, and backups 1 and 2 with the
            // current file make two attempts.
            if (!distinct.empty() && sameSave(distinct.back().record, attempt.record)) {
                distinct.back() = std::move(attempt);
            } else {
                distinct.push_back(std::move(attempt));
            }
        }
        attempts = std::move(distinct);
        // The identity holds the section first, but a student is built with the login name first.
        results.students.push_back({who.second, who.first, std::move(attempts)});
    }
    // The map left the students in exact byte order, which puts small letters after all capitals;
    // this brings names that differ only in case together.
    std::sort(results.students.begin(), results.students.end(),
              [](const StudentHistory& a, const StudentHistory& b) {
                  if (a.section != b.section) {
                      return nameBefore(a.section, b.section);
                  }
                  return nameBefore(a.loginName, b.loginName);
              });
    results.wordTallies = tallyWords(results.students, results.words, results.entries);
    return results;
}

}  // namespace

// Judges all files against the one table given, whatever list their own details name, and applies
// no filter. The files are const, so the kept replies are copied and the caller's stay whole.
ClassResults gatherClassResults(const std::vector<FolderFile>& files, const WordTable& table) {
    TaughtList list;
    list.identity.title = std::string(kBuiltInListTitle);
    list.identity.builtIn = true;
    list.table = table;
    list.known = true;
    std::vector<const FolderFile*> all;
    for (const FolderFile& file : files) {
        all.push_back(&file);
    }
    return gatherList(all, list, {});
}

ClassResults gatherClassResults(const ScoreFolder& folder, const WordTable& table) {
    ClassResults results = gatherClassResults(folder.files, table);
    results.folderProblem = folder.error;
    return results;
}

}  // namespace talmiro

namespace talmiro {

namespace {

// The files grouped by the list each save was taught, one part per list that has a student.
FolderResults gatherByList(std::vector<FolderFile>& files, const FolderDetails& details,
                           const ReportFilter& filter, const std::string& folderProblem) {
    FolderResults results;
    results.folderProblem = folderProblem;
    std::map<std::string, std::vector<FolderFile*>> byList;
    for (FolderFile& file : files) {
        // Pointers into `files` are kept, so the vector must not grow or shrink until the lists
        // are gathered.
        byList[listKey(file)].push_back(&file);
    }
    for (const auto& [key, listed] : byList) {
        // `at` throws for a key without an entry, so `details` must already cover the key of each
        // file here.
        ClassResults list = gatherList(listed, details.lists.at(key), filter);
        // Lifted to the folder before the list is judged, so a list that ends up with no students
        // still reports its skipped files and notices.
        results.skipped.insert(results.skipped.end(), list.skipped.begin(), list.skipped.end());
        results.notices.insert(results.notices.end(), list.notices.begin(), list.notices.end());
        list.skipped.clear();
        list.notices.clear();
        if (!list.students.empty()) {
            results.lists.push_back(std::move(list));
        }
    }
    for (const std::string& problem : details.problems) {
        // The part before the first ": " becomes the file named in the notice and the rest its
        // text, even when the text has a colon of its own.
        const std::size_t colon = problem.find(": ");
        results.notices.push_back({problem.substr(0, colon), problem.substr(colon + 2)});
    }
    std::stable_sort(results.lists.begin(), results.lists.end(),
                     [](const ClassResults& a, const ClassResults& b) {
                         // The built-in list comes first and the others by title; lists with the
                         // same title stay in the order of their keys.
                         if (a.list.builtIn != b.list.builtIn) {
                             return a.list.builtIn;
                         }
                         return a.list.title < b.list.title;
                     });
    for (ClassResults& list : results.lists) {
        list.folderProblem = results.folderProblem;
    }
    return results;
}

}  // namespace

FolderResults gatherFolderResults(ScoreFolder folder, const std::filesystem::path& path,
                                  const ReportFilter& filter) {
    // The details must be read before gatherByList, which moves the kept replies out of the
    // folder's files. The folder is taken by value, so this does not touch the caller's copy
    // unless it was moved in.
    const FolderDetails details = readFolderDetails(path, folder);
    return gatherByList(folder.files, details, filter, folder.error);
}

FolderResults gatherResultsByList(std::vector<FolderFile> files, const ListFileLookup& listFile,
                                  const ReportFilter& filter) {
    FolderDetails details;
    // Put in first, so files with the built-in key find their list and the loop below makes no
    // lookup for them.
    details.lists.emplace(kBuiltInListKey, builtInTaughtList());
    for (const FolderFile& file : files) {
        const std::string key = listKey(file);
        if (!details.lists.contains(key)) {
            // Reads the list from the kept details, which relies on listKey giving a file without
            // details the built-in key.
            const ListIdentity& identity = file.details->list;
            // Made once per key, from the first file that has it, so `listFile` is asked once
            // however many students share the list. With no lookup given, the list is built
            // without its bytes, and problems go to details.problems to become notices.
            details.lists.emplace(
                key, taughtListFromBytes(
                         identity, listFile ? listFile(identity.digest) : std::nullopt,
                         "word list " + identity.digest.substr(0, 15), details.problems));
        }
    }
    return gatherByList(files, details, filter, "");
}

}  // namespace talmiro
