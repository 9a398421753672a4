#include "report/student_page.h"

#include <algorithm>
#include <map>
#include <set>

#include "report/pc_text.h"

namespace talmiro {

namespace {

constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
)";

// One A4 page in portrait: the tables in small type, nothing wider than the paper.
constexpr std::string_view kStyle = R"(<style>
body { font: 13px/1.35 "DejaVu Sans", "Liberation Sans", Arial, sans-serif; color: #1d1d1f;
       margin: 20px; max-width: 180mm; }
h1 { font-size: 20px; margin: 0 0 2px; }
h2 { font-size: 15px; margin: 16px 0 6px; border-bottom: 2px solid #1f5fa8; }
.meta, .note { color: #5b6068; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 1px solid #c6cad0; padding: 2px 5px; text-align: left; vertical-align: top; }
thead th { background: #eef2f7; }
.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.unfinished { color: #9a3b00; }
svg text { font: 11px "DejaVu Sans", "Liberation Sans", Arial, sans-serif; fill: #1d1d1f; }
svg .line { fill: none; stroke: #1f5fa8; stroke-width: 2; }
svg .dot { fill: #1f5fa8; }
svg .open { fill: #fff; stroke: #9a3b00; stroke-width: 2; }
/* One student at a time: the one the address names (class-students.html#OPA-ANNA), else the
   list of them all. CSS alone, so the page still runs no script. */
.student { display: none; }
.student:target { display: block; }
body:has(.student:target) .index { display: none; }
.index ul { columns: 3; padding-left: 18px; }
@page { size: A4 portrait; margin: 12mm; }
@media print {
  body { margin: 0; font-size: 8.5pt; max-width: none; }
  h2 { margin-top: 8px; break-after: avoid-page; }
  tr, svg { break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
}
</style>
</head>
)";

constexpr auto& esc = escapeHtml;
constexpr auto& pc = pcTextHtml;
constexpr auto& num = figureHtml;

std::string namePart(std::string_view pcText) {
    std::string part;
    for (char c : pcText) {
        const bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        part += keep ? c : '_';
    }
    return part.empty() ? "_" : part;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

// Scores over time: one point per attempt, an open one for an unfinished attempt.
std::string scoreChart(const ClassResults& list, const StudentHistory& student) {
    constexpr int kWidth = 420;
    constexpr int kHeight = 120;
    constexpr int kLeft = 34;
    constexpr int kTop = 10;
    constexpr int kPlotHeight = 90;
    long long low = 0;
    long long high = std::max(list.maximumScore, 1);
    for (const Attempt& attempt : student.attempts) {
        low = std::min(low, attempt.record.score);
        high = std::max(high, attempt.record.score);
    }
    const long long span = std::max(high - low, 1LL);
    const std::size_t count = student.attempts.size();
    const auto xOf = [&](std::size_t i) {
        return kLeft + 20 +
               (count == 1 ? 0 : static_cast<int>(i * (kWidth - kLeft - 40) / (count - 1)));
    };
    const auto yOf = [&](long long score) {
        return kTop + static_cast<int>((high - score) * kPlotHeight / span);
    };
    std::string description = "Score over time:";
    for (const Attempt& attempt : student.attempts) {
        description += " " + isoDate(attempt.record.savedAt) + " " +
                       std::to_string(attempt.record.score) +
                       (attempt.unfinished ? " (unfinished);" : ";");
    }
    std::string svg = "<svg role=\"img\" aria-label=\"" + esc(description) + "\" width=\"" +
                      std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight + 8) +
                      "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
                      std::to_string(kHeight + 8) + "\">\n";
    for (long long mark : {low, high}) {
        svg += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(yOf(mark)) +
               "\" x2=\"" + std::to_string(kWidth - 6) + "\" y2=\"" + std::to_string(yOf(mark)) +
               "\" stroke=\"#c6cad0\"/><text x=\"" + std::to_string(kLeft - 4) + "\" y=\"" +
               std::to_string(yOf(mark) + 4) + "\" text-anchor=\"end\">" + num(mark) + "</text>\n";
    }
    if (count > 1) {
        svg += "<polyline class=\"line\" points=\"";
        for (std::size_t i = 0; i < count; ++i) {
            svg += std::to_string(xOf(i)) + "," +
                   std::to_string(yOf(student.attempts[i].record.score)) + " ";
        }
        svg += "\"/>\n";
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Attempt& attempt = student.attempts[i];
        svg += "<circle class=\"" + std::string(attempt.unfinished ? "open" : "dot") + "\" cx=\"" +
               std::to_string(xOf(i)) + "\" cy=\"" + std::to_string(yOf(attempt.record.score)) +
               "\" r=\"4\"/><text x=\"" + std::to_string(xOf(i)) + "\" y=\"" +
               std::to_string(kHeight + 6) + "\" text-anchor=\"middle\">" +
               isoDate(attempt.record.savedAt).substr(5) + "</text>\n";
    }
    return svg + "</svg>\n";
}

}  // namespace

std::vector<std::vector<std::string>> studentPageNames(const FolderResults& results) {
    std::vector<std::vector<std::string>> names;
    std::set<std::string> taken;
    for (const ClassResults& list : results.lists) {
        names.emplace_back();
        for (const StudentHistory& student : list.students) {
            const std::string stem = namePart(student.section) + "-" + namePart(student.loginName);
            std::string name = stem;
            for (int n = 2; taken.contains(name); ++n) {
                name = stem + "-" + std::to_string(n);
            }
            taken.insert(name);
            names.back().push_back(name);
        }
    }
    return names;
}

std::vector<MissedAnswer> missedAnswers(const ClassResults& list, const Attempt& attempt) {
    std::vector<MissedAnswer> missed;
    for (int i = 1; i <= list.wordCount; ++i) {
        const WordResult& result = attempt.record.words[i];
        const WordEntry& entry = list.entries[static_cast<std::size_t>(i)];
        std::string hint = entry.hint;
        std::replace(hint.begin(), hint.end(), '#', ' ');
        const WordDetail* detail = detailOf(attempt, i);
        const auto add = [&](const char* question, const std::vector<std::string>& replies,
                             bool affix, std::string right) {
            std::vector<std::string> given;
            for (const std::string& reply : replies) {
                if (affix ? isWrongAffix(entry, reply) : isWrongClass(entry, reply)) {
                    given.push_back(affix ? affixAnswerName(reply) : classAnswerName(reply));
                }
            }
            missed.push_back({i, list.words[static_cast<std::size_t>(i)], question,
                              detail ? joined(given) : std::string("not recorded"),
                              list.listKnown ? std::move(right) : std::string(),
                              pcTextToUtf8(hint)});
        };
        static const std::vector<std::string> kNone;
        if (result.wrongFirst > 0) {
            add("prefix/suffix", detail ? detail->affixReplies : kNone, true,
                rightAffixName(entry));
        }
        if (result.wrongSecond > 0) {
            add("part of speech", detail ? detail->classReplies : kNone, false,
                rightClassName(entry));
        }
    }
    return missed;
}

std::string studentSection(const ClassResults& list, const StudentHistory& student,
                           std::string_view anchor, const PageContext& context) {
    std::string page = "<article class=\"student\" id=\"" + esc(anchor) + "\">\n<header>\n<h1>" +
                       pc(student.loginName) + "</h1>\n<p class=\"meta\">Section " +
                       (student.section.empty() ? std::string("none") : pc(student.section)) +
                       " \xC2\xB7 word list " + esc(list.list.title) + " (" + num(list.wordCount) +
                       " words, best possible score " + num(list.maximumScore) +
                       ") \xC2\xB7 made " + esc(context.madeAt) +
                       " \xC2\xB7 <a href=\"class-report.html\">the class</a></p>\n</header>\n";
    page +=
        "<section>\n<h2>Attempts</h2>\n<table>\n<thead><tr>"
        "<th scope=\"col\">No.</th><th scope=\"col\">Date</th><th scope=\"col\">Time</th>"
        "<th scope=\"col\">Score</th><th scope=\"col\">" +
        std::string(kWrongAffixAnswers) + "</th><th scope=\"col\">" + kWrongClassAnswers +
        "</th><th scope=\"col\">Words reached</th></tr></thead>\n<tbody>\n";
    int number = 0;
    for (const Attempt& attempt : student.attempts) {
        page += "<tr><td class=\"n\">" + num(++number) + "</td><td class=\"n\">" +
                isoDate(attempt.record.savedAt) + "</td><td class=\"n\">" +
                isoTime(attempt.record.savedAt) + "</td><td class=\"n\">" +
                num(attempt.record.score) + " / " + num(list.maximumScore) +
                "</td><td class=\"n\">" + num(attempt.record.wrongFirstAnswers()) +
                "</td><td class=\"n\">" + num(attempt.record.wrongSecondAnswers()) + "</td><td>" +
                num(attempt.wordsReached) + " of " + num(list.wordCount) +
                (attempt.unfinished ? " <span class=\"unfinished\">unfinished: " +
                                          esc(attempt.progressText(list.wordCount)) + "</span>"
                                    : std::string()) +
                "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n";
    page += scoreChart(list, student);
    page += "</section>\n";

    const std::vector<MissedAnswer> missed = missedAnswers(list, student.latest());
    page += "<section>\n<h2>Words missed in the latest attempt</h2>\n";
    if (missed.empty()) {
        page += "<p>None: every question reached was answered right at the first try.</p>\n";
    } else {
        page +=
            "<table>\n<thead><tr><th scope=\"col\">Word</th><th scope=\"col\">Question</th>"
            "<th scope=\"col\">Answered</th><th scope=\"col\">Right answer</th>"
            "<th scope=\"col\">Hint</th></tr></thead>\n<tbody>\n";
        for (const MissedAnswer& answer : missed) {
            page += "<tr><th scope=\"row\">" + esc(answer.word) + "</th><td>" +
                    esc(answer.question) + "</td><td>" + esc(answer.given) + "</td><td>" +
                    esc(answer.right) + "</td><td>" + esc(answer.hint) + "</td></tr>\n";
        }
        page += "</tbody>\n</table>\n";
    }
    page += "</section>\n</article>\n";
    return page;
}

std::string studentsPage(const FolderResults& results,
                         const std::vector<std::vector<std::string>>& anchors,
                         const PageContext& context) {
    std::string page(kHead);
    page += "<title>Each student's results</title>\n";
    page += kStyle;
    page +=
        "<body>\n<nav class=\"index\">\n<h1>Each student's results</h1>\n<p class=\"meta\">"
        "Choose a student; the page then shows that student alone, ready to print. "
        "<a href=\"class-report.html\">The class</a></p>\n<ul>\n";
    for (std::size_t n = 0; n < results.lists.size(); ++n) {
        for (std::size_t i = 0; i < results.lists[n].students.size(); ++i) {
            const StudentHistory& student = results.lists[n].students[i];
            page += "<li><a href=\"#" + esc(anchors[n][i]) + "\">" + pc(student.loginName) + " (" +
                    (student.section.empty() ? std::string("none") : pc(student.section)) +
                    (results.lists.size() > 1 ? ", " + esc(results.lists[n].list.title) : "") +
                    ")</a></li>\n";
        }
    }
    page += "</ul>\n</nav>\n";
    for (std::size_t n = 0; n < results.lists.size(); ++n) {
        for (std::size_t i = 0; i < results.lists[n].students.size(); ++i) {
            page += studentSection(results.lists[n], results.lists[n].students[i], anchors[n][i],
                                   context);
        }
    }
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace talmiro
