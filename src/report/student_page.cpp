#include "report/student_page.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "report/html_text.h"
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
/* Printed, one A4 page even for a student who missed 20 of 48 words, each with its hint of up
   to four lines: small but readable type, close rows, a smaller chart and the hints given the
   width to take two lines, not three. */
@media print {
  body { margin: 0; font-size: 7.5pt; line-height: 1.15; max-width: none; }
  h1 { font-size: 12pt; }
  h2 { font-size: 9.5pt; margin: 5px 0 2px; break-after: avoid-page; }
  th, td { padding: 0 3px; }
  svg { height: 22mm; width: auto; }
  article > section:last-of-type td:last-child { width: 60%; }
  tr, svg { break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
}
</style>
</head>
)";

std::string namePart(std::string_view pcText) {
    std::string part;
    for (char c : pcText) {
        const bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        part += keep ? c : '_';
    }
    return part.empty() ? "_" : part;
}

void appendInt(std::string& page, long long n) {
    page += std::to_string(n);
}

void appendSection(std::string& page, const StudentHistory& student) {
    if (student.section.empty()) {
        page += "none";
    } else {
        appendPcHtml(page, student.section);
    }
}

// Scores over time: one point per attempt, an open one for an unfinished attempt.
void appendScoreChart(std::string& svg, const ClassResults& list, const StudentHistory& student) {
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
        appendAll(description, " ", isoDate(attempt.record.savedAt), " ");
        appendInt(description, attempt.record.score);
        description += attempt.unfinished ? " (unfinished);" : ";";
    }
    svg += "<svg role=\"img\" aria-label=\"";
    appendHtml(svg, description);
    svg += "\" width=\"";
    appendInt(svg, kWidth);
    svg += "\" height=\"";
    appendInt(svg, kHeight + 8);
    svg += "\" viewBox=\"0 0 ";
    appendInt(svg, kWidth);
    svg += " ";
    appendInt(svg, kHeight + 8);
    svg += "\">\n";
    for (long long mark : {low, high}) {
        svg += "<line x1=\"";
        appendInt(svg, kLeft);
        svg += "\" y1=\"";
        appendInt(svg, yOf(mark));
        svg += "\" x2=\"";
        appendInt(svg, kWidth - 6);
        svg += "\" y2=\"";
        appendInt(svg, yOf(mark));
        svg += "\" stroke=\"#c6cad0\"/><text x=\"";
        appendInt(svg, kLeft - 4);
        svg += "\" y=\"";
        appendInt(svg, yOf(mark) + 4);
        svg += "\" text-anchor=\"end\">";
        appendNumber(svg, mark);
        svg += "</text>\n";
    }
    if (count > 1) {
        svg += "<polyline class=\"line\" points=\"";
        for (std::size_t i = 0; i < count; ++i) {
            appendInt(svg, xOf(i));
            svg += ",";
            appendInt(svg, yOf(student.attempts[i].record.score));
            svg += " ";
        }
        svg += "\"/>\n";
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Attempt& attempt = student.attempts[i];
        svg += "<circle class=\"";
        svg += attempt.unfinished ? "open" : "dot";
        svg += "\" cx=\"";
        appendInt(svg, xOf(i));
        svg += "\" cy=\"";
        appendInt(svg, yOf(attempt.record.score));
        svg += "\" r=\"4\"/><text x=\"";
        appendInt(svg, xOf(i));
        svg += "\" y=\"";
        appendInt(svg, kHeight + 6);
        svg += "\" text-anchor=\"middle\">";
        svg += std::string_view(isoDate(attempt.record.savedAt)).substr(5);
        svg += "</text>\n";
    }
    svg += "</svg>\n";
}

std::vector<MissedAnswer> missedAnswersOf(const ClassResults& list, const Attempt& attempt,
                                          bool withHints);

// `hintsHtml`, where given, holds every word's hint as the page shows it, by the word's index.
void appendStudentSection(std::string& page, const ClassResults& list,
                          const StudentHistory& student, std::string_view anchor,
                          const PageContext& context, const std::vector<std::string>* hintsHtml) {
    page += "<article class=\"student\" id=\"";
    appendHtml(page, anchor);
    page += "\">\n<header>\n<h1>";
    appendPcHtml(page, student.loginName);
    page += "</h1>\n<p class=\"meta\">Section ";
    appendSection(page, student);
    page += " \xC2\xB7 word list ";
    appendHtml(page, list.list.title);
    page += " (";
    appendNumber(page, list.wordCount);
    page += " words, best possible score ";
    appendNumber(page, list.maximumScore);
    page += ") \xC2\xB7 made ";
    appendHtml(page, context.madeAt);
    page += " \xC2\xB7 <a href=\"class-report.html\">the class</a></p>\n</header>\n";
    appendAll(page,
              "<section>\n<h2>Attempts</h2>\n<table>\n<thead><tr>"
              "<th scope=\"col\">No.</th><th scope=\"col\">Date</th><th scope=\"col\">Time</th>"
              "<th scope=\"col\">Score</th><th scope=\"col\">",
              kWrongAffixAnswers, "</th><th scope=\"col\">", kWrongClassAnswers,
              "</th><th scope=\"col\">Words reached</th></tr></thead>\n<tbody>\n");
    int number = 0;
    for (const Attempt& attempt : student.attempts) {
        page += "<tr><td class=\"n\">";
        appendNumber(page, ++number);
        appendAll(page, "</td><td class=\"n\">", isoDate(attempt.record.savedAt),
                  "</td><td class=\"n\">", isoTime(attempt.record.savedAt),
                  "</td><td class=\"n\">");
        appendNumber(page, attempt.record.score);
        page += " / ";
        appendNumber(page, list.maximumScore);
        page += "</td><td class=\"n\">";
        appendNumber(page, attempt.record.wrongFirstAnswers());
        page += "</td><td class=\"n\">";
        appendNumber(page, attempt.record.wrongSecondAnswers());
        page += "</td><td>";
        appendNumber(page, attempt.wordsReached);
        page += " of ";
        appendNumber(page, list.wordCount);
        if (attempt.unfinished) {
            page += " <span class=\"unfinished\">unfinished: ";
            appendHtml(page, attempt.progressText(list.wordCount));
            page += "</span>";
        }
        page += "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n";
    appendScoreChart(page, list, student);
    page += "</section>\n";

    const std::vector<MissedAnswer> missed =
        missedAnswersOf(list, student.latest(), hintsHtml == nullptr);
    page += "<section>\n<h2>Words missed in the latest attempt</h2>\n";
    if (missed.empty()) {
        page += "<p>None: every question reached was answered right at the first try.</p>\n";
    } else {
        page +=
            "<table>\n<thead><tr><th scope=\"col\">Word</th><th scope=\"col\">Question</th>"
            "<th scope=\"col\">Answered</th><th scope=\"col\">Right answer</th>"
            "<th scope=\"col\">Hint</th></tr></thead>\n<tbody>\n";
        for (const MissedAnswer& answer : missed) {
            page += "<tr><th scope=\"row\">";
            appendHtml(page, answer.word);
            page += "</th><td>";
            appendHtml(page, answer.question);
            page += "</td><td>";
            appendHtml(page, answer.given);
            page += "</td><td>";
            appendHtml(page, answer.right);
            page += "</td><td>";
            if (hintsHtml) {
                page += (*hintsHtml)[static_cast<std::size_t>(answer.index)];
            } else {
                appendHtml(page, answer.hint);
            }
            page += "</td></tr>\n";
        }
        page += "</tbody>\n</table>\n";
    }
    page += "</section>\n</article>\n";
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

namespace {

// A word's hint as the page shows it: UTF-8, its line ends as blanks.
std::string hintText(const WordEntry& entry) {
    std::string hint = entry.hint;
    std::replace(hint.begin(), hint.end(), '#', ' ');
    return pcTextToUtf8(hint);
}

// Without hints for the page of a whole list, which has each word's hint made once, not once
// for each word each of its thousands of students missed.
std::vector<MissedAnswer> missedAnswersOf(const ClassResults& list, const Attempt& attempt,
                                          bool withHints) {
    std::vector<MissedAnswer> missed;
    for (int i = 1; i <= list.wordCount; ++i) {
        const WordResult& result = attempt.record.words[i];
        if (result.wrongFirst <= 0 && result.wrongSecond <= 0) {
            continue;
        }
        const WordEntry& entry = list.entries[static_cast<std::size_t>(i)];
        const std::string hint = withHints ? hintText(entry) : std::string();
        const WordDetail* detail = detailOf(attempt, i);
        const auto add = [&](const char* question, const ReplyList& replies, bool affix,
                             std::string right) {
            std::string given;
            for (const std::string_view reply : replies) {
                if (affix ? isWrongAffix(entry, reply) : isWrongClass(entry, reply)) {
                    given += given.empty() ? "" : ", ";
                    given += affix ? affixAnswerName(reply) : classAnswerName(reply);
                }
            }
            missed.push_back({i, list.words[static_cast<std::size_t>(i)], question,
                              detail ? std::move(given) : std::string("not recorded"),
                              list.listKnown ? std::move(right) : std::string(), hint});
        };
        static const ReplyList kNone;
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

// Every word's hint as the page shows it, escaped, by the word's index.
std::vector<std::string> listHintsHtml(const ClassResults& list) {
    std::vector<std::string> hints(list.entries.size());
    for (std::size_t i = 1; i < list.entries.size(); ++i) {
        appendHtml(hints[i], hintText(list.entries[i]));
    }
    return hints;
}

}  // namespace

std::vector<MissedAnswer> missedAnswers(const ClassResults& list, const Attempt& attempt) {
    return missedAnswersOf(list, attempt, true);
}

std::string studentSection(const ClassResults& list, const StudentHistory& student,
                           std::string_view anchor, const PageContext& context) {
    std::string page;
    appendStudentSection(page, list, student, anchor, context, nullptr);
    return page;
}

bool writeStudentsPage(const FolderResults& results,
                       const std::vector<std::vector<std::string>>& anchors,
                       const PageContext& context,
                       const std::function<bool(std::string_view)>& write) {
    // Handed on a piece at a time: the page of ten thousand students is 34 MB, and held whole
    // it cost as much memory again and the page faults of it.
    constexpr std::size_t kPieceBytes = 256 * 1024;
    std::string page(kHead);
    page.reserve(kPieceBytes + 16 * 1024);
    page += "<title>Each student's results</title>\n";
    page += kStyle;
    page +=
        "<body>\n<nav class=\"index\">\n<h1>Each student's results</h1>\n<p class=\"meta\">"
        "Choose a student; the page then shows that student alone, ready to print. "
        "<a href=\"class-report.html\">The class</a></p>\n<ul>\n";
    const auto handOn = [&](bool last) { return handOnPiece(page, last, kPieceBytes, write); };
    for (std::size_t n = 0; n < results.lists.size(); ++n) {
        for (std::size_t i = 0; i < results.lists[n].students.size(); ++i) {
            const StudentHistory& student = results.lists[n].students[i];
            page += "<li><a href=\"#";
            appendHtml(page, anchors[n][i]);
            page += "\">";
            appendPcHtml(page, student.loginName);
            page += " (";
            appendSection(page, student);
            if (results.lists.size() > 1) {
                page += ", ";
                appendHtml(page, results.lists[n].list.title);
            }
            page += ")</a></li>\n";
            if (!handOn(false)) {
                return false;
            }
        }
    }
    page += "</ul>\n</nav>\n";
    for (std::size_t n = 0; n < results.lists.size(); ++n) {
        const std::vector<std::string> hints = listHintsHtml(results.lists[n]);
        for (std::size_t i = 0; i < results.lists[n].students.size(); ++i) {
            appendStudentSection(page, results.lists[n], results.lists[n].students[i],
                                 anchors[n][i], context, &hints);
            if (!handOn(false)) {
                return false;
            }
        }
    }
    page += "</body>\n</html>\n";
    return handOn(true);
}

std::string studentsPage(const FolderResults& results,
                         const std::vector<std::vector<std::string>>& anchors,
                         const PageContext& context) {
    std::string page;
    writeStudentsPage(results, anchors, context, [&page](std::string_view piece) {
        page += piece;
        return true;
    });
    return page;
}

}  // namespace talmiro
