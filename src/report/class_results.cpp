#include "report/class_results.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

#include "data/word_points.h"
#include "records/score_file.h"
#include "report/pc_text.h"

namespace talmiro {

namespace {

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
    const int age = attempt.backup == 0 ? INT_MAX : attempt.backup;
    return std::make_tuple(age, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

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

std::vector<WordTally> tallyWords(const std::vector<StudentHistory>& students,
                                  const std::vector<std::string>& words) {
    std::vector<WordTally> tallies;
    for (std::size_t index = 1; index < words.size(); ++index) {
        WordTally tally;
        tally.index = static_cast<int>(index);
        tally.word = words[index];
        for (const StudentHistory& student : students) {
            const WordResult& result = student.latest().record.words[index];
            tally.reached += result.reached;
            tally.missedFirst += result.wrongFirst > 0;
            tally.missedSecond += result.wrongSecond > 0;
            tally.missedAny += result.wrongFirst + result.wrongSecond > 0;
            tally.wrongFirst += result.wrongFirst;
            tally.wrongSecond += result.wrongSecond;
        }
        tallies.push_back(std::move(tally));
    }
    std::stable_sort(tallies.begin(), tallies.end(), [](const WordTally& a, const WordTally& b) {
        return std::make_tuple(a.missedAny, a.missedFirst + a.missedSecond,
                               a.wrongFirst + a.wrongSecond) >
               std::make_tuple(b.missedAny, b.missedFirst + b.missedSecond,
                               b.wrongFirst + b.wrongSecond);
    });
    return tallies;
}

}  // namespace

const Attempt& StudentHistory::best() const {
    const Attempt* best = &attempts.front();
    for (const Attempt& attempt : attempts) {
        if (attempt.record.score > best->record.score) {
            best = &attempt;
        }
    }
    return *best;
}

std::string isoDate(const SavedAt& at) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", at.year, at.month, at.day);
    return text;
}

std::string isoTime(const SavedAt& at) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", at.hour, at.minute, at.second);
    return text;
}

std::string percentText(long long part, long long whole) {
    if (whole <= 0) {
        return "0.0";
    }
    const long long tenths = (part * 2000 + whole) / (2 * whole);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::vector<std::string> wordsMissed(const ClassResults& results, const SavedResults& record) {
    std::vector<std::string> missed;
    for (int i = 1; i <= results.wordCount; ++i) {
        if (record.words[i].wrongFirst + record.words[i].wrongSecond > 0) {
            missed.push_back(results.words[i]);
        }
    }
    return missed;
}

int ClassResults::attemptCount() const {
    int count = 0;
    for (const StudentHistory& student : students) {
        count += static_cast<int>(student.attempts.size());
    }
    return count;
}

ClassResults gatherClassResults(const std::vector<FolderFile>& files, const WordTable& table) {
    ClassResults results;
    results.maximumScore = maximumScore(table);
    results.words.emplace_back();
    for (int i = 1; i <= kWordCapacity && table[i].word != kSentinelWord; ++i) {
        results.words.push_back(table[i].word);
    }
    results.wordCount = static_cast<int>(results.words.size()) - 1;

    std::map<Identity, std::vector<Attempt>> byStudent;
    std::map<std::string, std::vector<Placed>> byStem;
    for (const FolderFile& file : files) {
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
        const Identity who{record.section, record.loginName};
        // A score file keeps its name; a file whose line 1 gives another name was renamed, or
        // copied over from another student's file.
        if (upperText(diskFileName(record.nameOnLine1)) != upperText(file.parts.stem)) {
            results.notices.push_back({shown, "line 1 names " + pcTextToUtf8(record.nameOnLine1) +
                                                  ", the file of " + describe(who) +
                                                  ": renamed or copied from another file?"});
        }
        for (int i = results.wordCount + 1; i <= kResultLogEntries; ++i) {
            if (record.words[i].reached) {
                results.notices.push_back(
                    {shown, "has results for word " + std::to_string(i) +
                                ", which the word list does not have; they are left out"});
                break;
            }
        }
        byStem[upperText(file.parts.stem)].push_back({who, file.parts.backup, shown});
        byStudent[who].push_back({shown, file.parts.backup, std::move(record)});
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
            if (!distinct.empty() && sameSave(distinct.back().record, attempt.record)) {
                distinct.back() = std::move(attempt);
            } else {
                distinct.push_back(std::move(attempt));
            }
        }
        attempts = std::move(distinct);
        results.students.push_back({who.second, who.first, std::move(attempts)});
    }
    std::sort(results.students.begin(), results.students.end(),
              [](const StudentHistory& a, const StudentHistory& b) {
                  if (a.section != b.section) {
                      return nameBefore(a.section, b.section);
                  }
                  return nameBefore(a.loginName, b.loginName);
              });
    results.wordTallies = tallyWords(results.students, results.words);
    return results;
}

ClassResults gatherClassResults(const ScoreFolder& folder, const WordTable& table) {
    ClassResults results = gatherClassResults(folder.files, table);
    results.folderProblem = folder.error;
    return results;
}

}  // namespace talmiro
