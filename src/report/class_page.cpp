/*
 * Builds the results of a class or a folder of word lists as one HTML page that needs no script
 * and no other file. Each section function appends its markup to a shared string, and
 * writeFolderPage calls them in page order and passes the string on in pieces through the caller's
 * `write`. folderPage gathers those pieces into one string, and classPage wraps a single class as
 * a folder first. Names and other free text must be escaped on the way in, because the string is
 * treated as finished markup from then on. Sections that repeat for each list take an id suffix
 * that keeps their anchors apart.
 */
#include "report/class_page.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "report/html_text.h"
#include "report/pc_text.h"

namespace talmiro {

namespace {

// The page forbids itself every script and every load from elsewhere, so even a name that got
// past the escaping could not run anything.
constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
)";

// The markup below depends on these class names. A table of one of the three orders is hidden
// until the radio button of the matching class is checked, and the ~ selector finds it only as a
// later sibling of that button. In print, tr.unmissed disappears and .print-only appears. The text
// also closes the head, so whatever belongs in the head has to be appended before it.
constexpr std::string_view kStyle = R"(<style>
:root { --ink: #1d1d1f; --muted: #5b6068; --line: #c6cad0; --accent: #1f5fa8; --pale: #eef2f7; }
body { font: 14px/1.4 "DejaVu Sans", "Liberation Sans", Arial, sans-serif; color: var(--ink);
       margin: 24px; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 28px 0 8px; padding-bottom: 2px; border-bottom: 2px solid var(--accent); }
p { margin: 4px 0 8px; }
.meta, .note { color: var(--muted); }
table { border-collapse: collapse; }
caption { text-align: left; color: var(--muted); padding-bottom: 4px; }
th, td { border: 1px solid var(--line); padding: 3px 6px; text-align: left; vertical-align: top; }
thead th, tfoot th { background: var(--pale); }
.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.track { display: inline-block; width: 80px; height: 9px; margin-right: 6px; vertical-align: middle;
         background: #dfe4ea; }
.bar { display: block; height: 9px; background: var(--accent); }
.missed { font-size: 12px; }
.grid { overflow-x: auto; }
.grid table { table-layout: fixed; font-size: 11px; }
.grid th.w { width: 19px; height: 112px; padding: 2px 0; vertical-align: bottom; text-align: center; }
.grid th.w span { writing-mode: vertical-rl; transform: rotate(180deg); white-space: nowrap; }
.grid th.s { width: 110px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.grid th.t { width: 34px; }
.grid td { padding: 1px 0; text-align: center; font-variant-numeric: tabular-nums; }
.h1 { background: #fde3ca; }
.h2 { background: #f5a466; }
.h3 { background: #c9430c; color: #fff; font-weight: bold; }
.nr { background: #f0f1f3; color: #80868e; }
.legend span { display: inline-block; min-width: 20px; margin: 0 4px 0 12px; text-align: center;
               border: 1px solid var(--line); }
svg text { font: 12px "DejaVu Sans", "Liberation Sans", Arial, sans-serif; fill: var(--ink); }
svg .col { fill: var(--accent); }
.problem { border-left: 4px solid #c9430c; padding: 4px 8px; background: #fde3ca; }
.print-only { display: none; }
.unfinished { color: #9a3b00; font-size: 12px; }
.order { margin: 4px 0 6px; }
.order input { margin-left: 10px; }
.order label { margin-right: 6px; }
.order-score, .order-wrong, .order-section { display: none; }
.order input.by-score:checked ~ .order-score,
.order input.by-wrong:checked ~ .order-wrong,
.order input.by-section:checked ~ .order-section { display: table; }
.listname { font-size: 19px; margin-top: 32px; }
@page { size: A4 landscape; margin: 10mm; }
@media print {
  body { margin: 0; font-size: 9.5pt; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  h2 { break-after: avoid-page; margin-top: 14px; }
  caption { break-after: avoid-page; }
  h2 + table, h2 + p, h2 + svg, h2 + .grid { break-before: avoid-page; }
  h2 + p { break-after: avoid-page; }
  #scores { break-inside: avoid-page; }
  tbody tr:first-child { break-before: avoid-page; }
  tr.unmissed { display: none; }
  .print-only { display: block; }
  .order input, .order label { display: none; }
  tr, svg, figure { break-inside: avoid; }
  thead { display: table-header-group; }
  tfoot { display: table-footer-group; }
  #grid { break-before: page; }
  .grid { overflow: visible; }
  .grid table { width: 100%; font-size: 6.5pt; }
  .grid th.w { width: auto; height: 24mm; }
  .grid th.s { width: 24mm; }
  .grid th.t { width: 8mm; }
}
</style>
</head>
)";

// Short names for three ways into the markup: esc for text that is ready to be escaped, pc for PC
// text that must be converted first, num for figures.
constexpr auto& esc = escapeHtml;
constexpr auto& pc = pcTextHtml;
constexpr auto& num = figureHtml;

// The last part of a folder's path: the page's title names the class's folder, not where
// it lies.
std::string folderName(std::string_view folder) {
    // Trailing slashes go first, or the last part would come out empty: "/home/class/7b/" gives
    // "7b". The size check keeps a lone "/" from being stripped to nothing.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    const std::size_t slash = folder.rfind('/');
    // A name without a slash, an empty one and the root "/" are returned as they stand.
    return std::string(
        slash == std::string_view::npos || folder.size() == 1 ? folder : folder.substr(slash + 1));
}

void appendSectionOf(std::string& page, const StudentHistory& student) {
    if (student.section.empty()) {
        page += "<span class=\"note\">none</span>";
    } else {
        appendPcHtml(page, student.section);
    }
}

// A bar of `part` in `whole`; the figure follows it.
void appendBarCell(std::string& page, long long part, long long whole) {
    // Keeps the bar inside its track: a score of -5 out of 120 draws a width of 0, and 130 out of
    // 120 a full one. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp does not allow.
    const long long clamped = std::clamp(part, 0LL, std::max(whole, 0LL));
    appendAll(page, "<span class=\"track\"><span class=\"bar\" style=\"width:",
              percentText(clamped, whole), "%\"></span></span>");
}

std::string barCell(long long part, long long whole, const std::string& figure) {
    std::string cell;
    appendBarCell(cell, part, whole);
    return cell + figure;
}

void appendUnfinishedMark(std::string& page, const Attempt& attempt, int wordCount) {
    if (attempt.unfinished) {
        page += "<br><span class=\"unfinished\">unfinished: ";
        appendHtml(page, attempt.progressText(wordCount));
        page += "</span>";
    }
}

// Both questions of a word count alike here; this sum decides the "most wrong answers" order and
// breaks ties between equal scores.
int wrongAnswers(const SavedResults& record) {
    return record.wrongFirstAnswers() + record.wrongSecondAnswers();
}

// Each student's row of the table, made once: the three orders show the same rows.
std::string studentRow(const ClassResults& results, const StudentHistory& student,
                       const std::string* link) {
    // The row describes the latest attempt alone; earlier ones appear in historySection. Without a
    // link the name is plain text.
    const Attempt& attempt = student.latest();
    const SavedResults& record = attempt.record;
    std::string row = "<tr><th scope=\"row\">";
    if (link) {
        row += "<a href=\"";
        appendHtml(row, *link);
        row += "\">";
        appendPcHtml(row, student.loginName);
        row += "</a>";
    } else {
        appendPcHtml(row, student.loginName);
    }
    row += "</th><td>";
    appendSectionOf(row, student);
    appendAll(row, "</td><td class=\"n\">", isoDate(record.savedAt), "</td><td class=\"n\">",
              isoTime(record.savedAt), "</td><td class=\"n\">");
    // The bar is limited to its track, but the score after it is written as it is, so a value
    // outside the range can still be read.
    appendBarCell(row, record.score, results.maximumScore);
    appendNumber(row, record.score);
    row += " / ";
    appendNumber(row, results.maximumScore);
    row += "</td><td class=\"n\">";
    appendNumber(row, record.wrongFirstAnswers());
    row += "</td><td class=\"n\">";
    appendNumber(row, record.wrongSecondAnswers());
    row += "</td><td class=\"n\">";
    appendNumber(row, attempt.wordsReached);
    row += " of ";
    appendNumber(row, results.wordCount);
    appendUnfinishedMark(row, attempt, results.wordCount);
    row += "</td><td class=\"missed\">";
    bool first = true;
    // Words are numbered from 1, in the record as in the list, so index 0 is passed over. A word
    // is listed once if either question had a wrong answer, however many there were.
    for (int i = 1; i <= results.wordCount; ++i) {
        if (record.words[i].wrongFirst + record.words[i].wrongSecond > 0) {
            row += first ? "" : ", ";
            appendHtml(row, results.words[static_cast<std::size_t>(i)]);
            first = false;
        }
    }
    row += "</td></tr>\n";
    return row;
}

// `links`, when given, runs parallel to results.students: entry i is the address for student i.
// Students beyond its end get a name without a link.
void studentsSection(std::string& page, const ClassResults& results, const std::string& id,
                     const std::vector<std::string>* links) {
    page += "<section id=\"students" + id + "\">\n<h2>Students</h2>\n";
    std::vector<const StudentHistory*> bySection;
    for (const StudentHistory& student : results.students) {
        bySection.push_back(&student);
    }
    // Those who most need help first: the lowest score, then the most wrong answers.
    // Each student's figures once, not at every comparison of the sorts.
    std::vector<std::pair<long long, long long>> keys;  // score, wrong answers
    // Entry i belongs to student i. The index vectors below rely on this, as they use one number
    // for the student, the key and the finished row.
    for (const StudentHistory* student : bySection) {
        const SavedResults& record = student->latest().record;
        keys.emplace_back(record.score, wrongAnswers(record));
    }
    std::vector<std::size_t> byScoreAt(bySection.size());
    for (std::size_t i = 0; i < byScoreAt.size(); ++i) {
        byScoreAt[i] = i;
    }
    // Both copies must be taken while byScoreAt still counts 0, 1, 2 and so on. This one is never
    // sorted and so keeps the order in which the students came.
    const std::vector<std::size_t> bySectionAt = byScoreAt;
    std::vector<std::size_t> byWrongAt = byScoreAt;
    // Equal keys leave students in their incoming order, which is why the sort is stable. With
    // score and wrong answers of (40, 6), (40, 9) and (35, 2) for students 0, 1 and 2, the order
    // is 2, 1, 0.
    std::stable_sort(byScoreAt.begin(), byScoreAt.end(), [&](std::size_t a, std::size_t b) {
        return keys[a].first != keys[b].first ? keys[a].first < keys[b].first
                                              : keys[a].second > keys[b].second;
    });
    // The same keys read the other way round: most wrong answers first, then the lower score. The
    // three students of (40, 6), (40, 9) and (35, 2) come out as 1, 0, 2.
    std::stable_sort(byWrongAt.begin(), byWrongAt.end(), [&](std::size_t a, std::size_t b) {
        return keys[a].second != keys[b].second ? keys[a].second > keys[b].second
                                                : keys[a].first < keys[b].first;
    });
    // Three orders of the same rows, one shown at a time by the radio buttons, in CSS alone:
    // the page runs no script.
    const std::string name = "order" + id;
    // This div stays open until after the last table, so that buttons and tables are siblings as
    // the style sheet needs. The id suffix in the group name lets each list's buttons switch
    // without touching those of another list.
    page += "<div class=\"order\"><span class=\"note\">Order:</span>";
    const std::pair<const char*, const char*> choices[] = {
        {"by-score", "lowest score first"},
        {"by-wrong", "most wrong answers first"},
        {"by-section", "by section and name"},
    };
    for (const auto& [kind, label] : choices) {
        // The input's class picks the style rule and its id ties it to the label: in the second
        // list the button for wrong answers has the id "order-2-by-wrong". Just one button starts
        // checked, so one table shows when the page opens.
        page += "<input type=\"radio\" class=\"" + std::string(kind) + "\" name=\"" + name +
                "\" id=\"" + name + "-" + kind + "\"" +
                (std::string_view(kind) == "by-score" ? " checked" : "") + "><label for=\"" + name +
                "-" + kind + "\">" + label + "</label>";
    }
    const std::string head =
        "<thead><tr><th scope=\"col\">Student</th><th scope=\"col\">Section</th>"
        "<th scope=\"col\">Date</th><th scope=\"col\">Time</th><th scope=\"col\">Score</th>"
        "<th scope=\"col\">" +
        std::string(kWrongAffixAnswers) + "</th><th scope=\"col\">" + kWrongClassAnswers +
        "</th><th scope=\"col\">Words reached</th><th scope=\"col\">Words missed</th></tr>"
        "</thead>\n<tbody>\n";
    const std::string caption = "Each student's latest attempt. A perfect lesson scores " +
                                std::to_string(results.maximumScore) + ".";
    std::vector<std::string> rows;
    rows.reserve(results.students.size());
    for (std::size_t i = 0; i < results.students.size(); ++i) {
        rows.push_back(studentRow(results, results.students[i],
                                  links && i < links->size() ? &(*links)[i] : nullptr));
    }
    // The class names pair with by-score, by-wrong and by-section in the style sheet; a name
    // changed here alone would leave its table hidden for good.
    const std::pair<const char*, const std::vector<std::size_t>*> tables[] = {
        {"order-score", &byScoreAt}, {"order-wrong", &byWrongAt}, {"order-section", &bySectionAt}};
    for (const auto& [kind, order] : tables) {
        appendAll(page, "\n<table class=\"", kind, "\">\n<caption>", caption, "</caption>\n", head);
        for (const std::size_t at : *order) {
            page += rows[at];
        }
        page += "</tbody>\n</table>";
    }
    page += "\n</div>\n</section>\n";
}

void statsSection(std::string& page, const ClassResults& results, const std::string& id) {
    page += "<section id=\"averages" + id +
            "\">\n<h2>Averages</h2>\n<table>\n<caption>Of each "
            "student's latest attempt, out of " +
            num(results.maximumScore) + ".</caption>\n";
    page +=
        "<thead><tr><th scope=\"col\">Who</th><th scope=\"col\">Students</th>"
        "<th scope=\"col\">Mean score</th><th scope=\"col\">Median score</th></tr></thead>\n"
        "<tbody>\n";
    // `who` goes into the markup as it is, so callers pass text that is already escaped.
    const auto row = [&](const std::string& who, const ScoreStats& stats) {
        page += "<tr><th scope=\"row\">" + who + "</th><td class=\"n\">" + num(stats.students) +
                "</td><td class=\"n\">" + esc(stats.mean) + "</td><td class=\"n\">" +
                esc(stats.median) + "</td></tr>\n";
    };
    row("The class", scoreStats(results.students, nullptr));
    // Picks up a section at each change between neighbouring students, so the students of one
    // section must stand together. The empty check lets a first section without a name through,
    // which is then labelled "Section none".
    std::vector<std::string> sections;
    for (const StudentHistory& student : results.students) {
        if (sections.empty() || sections.back() != student.section) {
            sections.push_back(student.section);
        }
    }
    for (const std::string& section : sections) {
        row("Section " + (section.empty() ? std::string("none") : pc(section)),
            scoreStats(results.students, &section));
    }
    page += "</tbody>\n</table>\n</section>\n";
}

// Bars of how many students scored in each band of the range, bands of a tenth of the maximum.
void distributionSection(std::string& page, const ClassResults& results, const std::string& id) {
    // At least 1, so that the range is never empty and the label and the band index below have
    // something to work with.
    const long long maximum = std::max(results.maximumScore, 1);
    // A tenth of the maximum, rounded up. For 120 it is 129 / 10 = 12, which gives 0–11, 12–23 and
    // so on to 108–119, then a last band for 120 alone. For 25 it is 3, and the last band is
    // 24–25.
    const long long width = std::max(1LL, (maximum + 9) / 10);
    struct Band {
        std::string label;
        int students = 0;
    };
    std::vector<Band> bands;
    for (long long low = 0; low <= maximum; low += width) {
        const long long high = std::min(low + width - 1, maximum);
        // The last band is cut off at the maximum and may hold a single score; then its label is
        // one figure instead of a range.
        bands.push_back({low == high ? num(low) : num(low) + "\xE2\x80\x93" + num(high)});
    }
    // Scores outside 0 to the maximum are counted apart, because score / width would point outside
    // the vector for them. Inside the range the division finds the band: with a width of 12, a
    // score of 47 gives 47 / 12 = 3, the band 36–47.
    int below = 0;
    int above = 0;
    for (const StudentHistory& student : results.students) {
        const long long score = student.latest().record.score;
        if (score < 0) {
            ++below;
        } else if (score > maximum) {
            ++above;
        } else {
            ++bands[static_cast<std::size_t>(score / width)].students;
        }
    }
    // Added after the counting, since a band put in front moves all the others up by one and would
    // spoil the index used above. The outer bands appear only when a student falls in them.
    if (below > 0) {
        bands.insert(bands.begin(), Band{"below 0", below});
    }
    if (above > 0) {
        bands.push_back({"over " + num(maximum), above});
    }
    // Starts at 1 because the heights are divided by it; with no students the bars are simply
    // flat.
    int tallest = 1;
    for (const Band& band : bands) {
        tallest = std::max(tallest, band.students);
    }

    // The drawing's measures: the width given to each band, the margin left and right, the room
    // above the tallest bar for its count, and that bar's height. Eleven bands make a picture 20 +
    // 58 * 11 = 658 wide.
    constexpr int kStep = 58;
    constexpr int kLeft = 10;
    constexpr int kTop = 22;
    constexpr int kBarArea = 140;
    const int svgWidth = kLeft * 2 + kStep * static_cast<int>(bands.size());
    // The figures in words, for readers who cannot see the drawing; it becomes the picture's
    // aria-label.
    std::string description = "Students by score:";
    for (const Band& band : bands) {
        description += " " + band.label + ": " + std::to_string(band.students) + ";";
    }
    page += "<section id=\"scores" + id +
            "\">\n<h2>Scores</h2>\n<p class=\"note\">How many students' "
            "latest attempt scored in each band, out of " +
            num(results.maximumScore) + ".</p>\n";
    // The extra 26 below the bars holds the band labels, whose baseline lies 17 under the axis.
    // The total height is 22 + 140 + 26 = 188, and it must be the same in the height and the
    // viewBox or the drawing is scaled.
    page += "<svg role=\"img\" aria-label=\"" + esc(description) + "\" width=\"" +
            std::to_string(svgWidth) + "\" height=\"" + std::to_string(kTop + kBarArea + 26) +
            "\" viewBox=\"0 0 " + std::to_string(svgWidth) + " " +
            std::to_string(kTop + kBarArea + 26) + "\">\n";
    page += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(kTop + kBarArea) +
            "\" x2=\"" + std::to_string(svgWidth - kLeft) + "\" y2=\"" +
            std::to_string(kTop + kBarArea) + "\" stroke=\"#5b6068\"/>\n";
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const int x = kLeft + kStep * static_cast<int>(i);
        // The fullest band gets the whole 140 and the others their share, rounded down: 3 students
        // where the tallest has 8 give 420 / 8 = 52. SVG counts y downwards, so that bar starts at
        // 162 - 52 = 110 and its count stands at 105.
        const int height = bands[i].students * kBarArea / tallest;
        const int top = kTop + kBarArea - height;
        // Eight units are left free on both sides, so the bar is 42 wide and its middle falls on x
        // + 29, where the two texts are anchored.
        page += "<rect class=\"col\" x=\"" + std::to_string(x + 8) + "\" y=\"" +
                std::to_string(top) + "\" width=\"" + std::to_string(kStep - 16) + "\" height=\"" +
                std::to_string(height) + "\"/>";
        page += "<text x=\"" + std::to_string(x + kStep / 2) + "\" y=\"" + std::to_string(top - 5) +
                "\" text-anchor=\"middle\">" + std::to_string(bands[i].students) + "</text>";
        page += "<text x=\"" + std::to_string(x + kStep / 2) + "\" y=\"" +
                std::to_string(kTop + kBarArea + 17) + "\" text-anchor=\"middle\">" +
                esc(bands[i].label) + "</text>\n";
    }
    page += "</svg>\n</section>\n";
}

void wordsSection(std::string& page, const ClassResults& results, const std::string& id) {
    page += "<section id=\"words" + id + "\">\n<h2>Words</h2>\n<p class=\"note\">" +
            std::string(kFacilityNote) +
            "</p>\n<table>\n<caption>The words that need teaching first come first, from each "
            "student's latest attempt; every share is of the students who reached the "
            "word.</caption>\n";
    page +=
        "<thead><tr><th scope=\"col\">Word</th><th scope=\"col\">No.</th>"
        "<th scope=\"col\">Facility index</th>"
        "<th scope=\"col\">" +
        std::string(kRightFirstAffix) + "</th><th scope=\"col\">" + kRightFirstClass +
        "</th><th scope=\"col\">" + kMissedAffixQuestion + "</th><th scope=\"col\">" +
        kMissedClassQuestion +
        "</th><th scope=\"col\">Share who missed it</th>"
        "<th scope=\"col\">Most common wrong answer</th>"
        "<th scope=\"col\">Got to the word</th></tr></thead>\n<tbody>\n";
    bool anyUnmissed = false;
    // The tallies are shown in the order they come in; nothing is sorted here.
    for (const WordTally& word : results.wordTallies) {
        anyUnmissed = anyUnmissed || word.missedAny == 0;
        // The class on the row lets the print style drop words nobody missed, while the screen
        // shows them. When no student was asked the second question the cell stays empty, since "0
        // of 0" would read like a result.
        page += std::string(word.missedAny == 0 ? "<tr class=\"unmissed\">" : "<tr>") +
                "<th scope=\"row\">" + esc(word.word) + "</th><td class=\"n\">" + num(word.index) +
                "</td><td class=\"n\">" + esc(word.facilityText()) + "</td><td class=\"n\">" +
                num(word.rightFirstAffix) + " of " + num(word.reached) + "</td><td class=\"n\">" +
                (word.askedClass == 0 ? std::string()
                                      : num(word.rightFirstClass) + " of " + num(word.askedClass)) +
                "</td><td class=\"n\">" + num(word.missedFirst) + "</td><td class=\"n\">" +
                num(word.missedSecond) + "</td><td class=\"n\">" +
                barCell(word.missedAny, word.reached,
                        num(word.missedAny) + " of " + num(word.reached) + " (" +
                            percentText(word.missedAny, word.reached) + " %)") +
                "</td><td>" + esc(commonWrongText(word)) + "</td><td class=\"n\">" +
                num(word.reached) + "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n";
    // The note explains the gap to someone holding the paper, so it appears in print alone and
    // only if a row was really dropped.
    if (anyUnmissed) {
        page += "<p class=\"note print-only\">Words nobody missed are left out of the print.</p>\n";
    }
    page += "</section>\n";
}

// Tells three cases apart: a dot for a word not reached, an empty cell for one without wrong
// answers, and a coloured count otherwise. The first check has to come first, or an unreached word
// with no wrong answers would look like a right one.
void appendHeatCell(std::string& page, const WordResult& result) {
    if (!result.reached) {
        page += "<td class=\"nr\">\xC2\xB7</td>";
        return;
    }
    const int wrong = result.wrongFirst + result.wrongSecond;
    if (wrong == 0) {
        page += "<td></td>";
        return;
    }
    page += "<td class=\"h";
    // The style sheet has three shades, so the class stops at h3 while the cell keeps the true
    // figure: 5 wrong answers give class h3 and the text 5.
    page += std::to_string(std::min(wrong, 3));
    page += "\">";
    appendNumber(page, wrong);
    page += "</td>";
}

void gridSection(std::string& page, const ClassResults& results, const std::string& id) {
    page += "<section id=\"grid" + id + "\">\n<h2>Wrong answers by student and word</h2>\n";
    page +=
        "<p class=\"legend note\">Each cell: the wrong answers to that word in the latest "
        "attempt.<span>\xC2\xA0</span>none<span class=\"h1\">1</span><span class=\"h2\">2</span>"
        "<span class=\"h3\">3</span>three or more<span class=\"nr\">\xC2\xB7</span>not "
        "reached</p>\n";
    page += "<div class=\"grid\"><table>\n<thead><tr><th class=\"s\" scope=\"col\">Student</th>";
    for (int i = 1; i <= results.wordCount; ++i) {
        // The heading is turned on its side in a narrow column, so the title attribute repeats the
        // word for the pointer to show.
        page += "<th class=\"w\" scope=\"col\" title=\"" + esc(results.words[i]) + "\"><span>" +
                num(i) + " " + esc(results.words[i]) + "</span></th>";
    }
    page += "<th class=\"t\" scope=\"col\">All</th></tr></thead>\n<tbody>\n";
    // One place more than there are words, so that it can be indexed by word number from 1; place
    // 0 stays unused.
    std::vector<int> missedBy(static_cast<std::size_t>(results.wordCount) + 1, 0);
    for (const StudentHistory& student : results.students) {
        const SavedResults& record = student.latest().record;
        page += "<tr><th class=\"s\" scope=\"row\">";
        appendPcHtml(page, student.loginName);
        page += "</th>";
        int total = 0;
        for (int i = 1; i <= results.wordCount; ++i) {
            const WordResult& result = record.words[i];
            appendHeatCell(page, result);
            total += result.wrongFirst + result.wrongSecond;
            // Adds the result of the comparison, 0 or 1, so the foot of the column counts
            // students. `total` adds the answers themselves: 2 wrong answers to one word add 2 to
            // the row's total and 1 here.
            missedBy[static_cast<std::size_t>(i)] += result.wrongFirst + result.wrongSecond > 0;
        }
        page += "<td class=\"n\">";
        appendNumber(page, total);
        page += "</td></tr>\n";
    }
    page += "</tbody>\n<tfoot><tr><th class=\"s\" scope=\"row\">Students who missed it</th>";
    for (int i = 1; i <= results.wordCount; ++i) {
        page += "<td>" + num(missedBy[static_cast<std::size_t>(i)]) + "</td>";
    }
    // An empty cell under the "All" column keeps the foot as wide as the rows above it.
    page += "<td></td></tr></tfoot>\n</table></div>\n</section>\n";
}

void appendAttempt(std::string& page, const Attempt& attempt, int wordCount) {
    appendNumber(page, attempt.record.score);
    appendAll(page, " <span class=\"note\">", isoDate(attempt.record.savedAt), "</span>");
    appendUnfinishedMark(page, attempt, wordCount);
}

void historySection(std::string& page, const ClassResults& results, const std::string& id) {
    page += "<section id=\"history" + id + "\">\n<h2>Attempts</h2>\n";
    // A table would repeat one attempt three times over when nobody has an earlier one, so a
    // sentence takes its place. This way out has to close the section itself.
    if (results.earlierAttemptCount() == 0) {
        page += "<p>No earlier saves in this folder: each student has one attempt.</p>\n";
        page += "</section>\n";
        return;
    }
    page += "<table>\n<caption>From the score files and the backups of earlier saves.</caption>\n";
    page +=
        "<thead><tr><th scope=\"col\">Student</th><th scope=\"col\">Section</th>"
        "<th scope=\"col\">Attempts</th><th scope=\"col\">First</th><th "
        "scope=\"col\">Best</th><th scope=\"col\">Latest</th></tr></thead>\n<tbody>\n";
    for (const StudentHistory& student : results.students) {
        page += "<tr><th scope=\"row\">";
        appendPcHtml(page, student.loginName);
        page += "</th><td>";
        appendSectionOf(page, student);
        page += "</td><td class=\"n\">";
        appendNumber(page, static_cast<long long>(student.attempts.size()));
        page += "</td><td class=\"n\">";
        // First, best and latest may be the same save, so a student with a single attempt shows it
        // in all three columns.
        appendAttempt(page, student.first(), results.wordCount);
        page += "</td><td class=\"n\">";
        appendAttempt(page, student.best(), results.wordCount);
        page += "</td><td class=\"n\">";
        appendAttempt(page, student.latest(), results.wordCount);
        page += "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n</section>\n";
}

// Written once for the whole page, after the lists, so its id needs no suffix. Notices are about
// files that were read and count in the results; skipped files are left out of them.
void filesSection(std::string& page, const std::string& folderProblem,
                  const std::vector<FileNote>& notices, const std::vector<FileNote>& skipped) {
    page += "<section id=\"files\">\n<h2>Files to look at</h2>\n";
    if (!folderProblem.empty()) {
        page += "<p class=\"problem\">The folder could not be listed (" + esc(folderProblem) +
                "), so score files may be missing here.</p>\n";
    }
    if (notices.empty() && skipped.empty()) {
        // If the folder could not be listed in full, the sentence that every score file was read
        // would be untrue, so the section ends after the problem alone.
        if (!folderProblem.empty()) {
            page += "</section>\n";
            return;
        }
        page += "<p>Every score file in the folder was read, and none needs a second look.</p>\n";
        page += "</section>\n";
        return;
    }
    page +=
        "<table>\n<thead><tr><th scope=\"col\">File</th><th scope=\"col\">Read?</th>"
        "<th scope=\"col\">What</th></tr></thead>\n<tbody>\n";
    for (const FileNote& note : notices) {
        page += "<tr><th scope=\"row\">" + esc(note.file) + "</th><td>yes</td><td>" +
                esc(note.text) + "</td></tr>\n";
    }
    for (const FileNote& note : skipped) {
        page += "<tr><th scope=\"row\">" + esc(note.file) + "</th><td>skipped</td><td>" +
                esc(note.text) + "</td></tr>\n";
    }
    page += "</tbody>\n</table>\n</section>\n";
}

}  // namespace

// Converts first and escapes second, so that the escaping sees the characters that will actually
// stand in the page.
std::string pcTextHtml(std::string_view pcText) {
    return escapeHtml(pcTextToUtf8(pcText));
}

// Negative figures get the real minus sign, U+2212, in place of the hyphen: -7 becomes "−7". The
// result is digits and at most that sign, so it needs no escaping.
std::string figureHtml(long long n) {
    return n < 0 ? "\xE2\x88\x92" + std::to_string(-n) : std::to_string(n);
}

std::string escapeHtml(std::string_view text) {
    std::string out;
    // A lower bound for the usual case; the string grows further where a character turns into an
    // entity.
    out.reserve(text.size());
    appendHtml(out, text);
    return out;
}

// `write` receives the page's pieces in order, and the first false from it ends the work with
// false, leaving the receiver with an unfinished page. studentLinks has one vector for each list,
// and within it one link for each student.
bool writeFolderPage(const FolderResults& results, const PageContext& context,
                     std::string_view filter,
                     const std::vector<std::vector<std::string>>* studentLinks,
                     const std::function<bool(std::string_view)>& write) {
    // Handed on section by section once a piece has grown large: the page of ten thousand
    // students is 18 MB, and held whole it cost the page faults of as much again.
    constexpr std::size_t kPieceBytes = 256 * 1024;
    std::string page(kHead);
    std::size_t size = 4096;
    std::size_t largestList = 0;
    int attempts = 0;
    for (const ClassResults& list : results.lists) {
        // An estimate, not a limit: 1800 bytes for a student and 40 more for each word. Thirty
        // students and 50 words come to 30 * 3800 = 114,000.
        const std::size_t listSize = list.students.size() * (1800 + 40 * list.words.size());
        size += listSize;
        largestList = std::max(largestList, listSize);
        attempts += list.attemptCount();
    }
    // Room for the largest part at once, the table of one list's students, or for the whole.
    page.reserve(std::min(size, largestList / 2 + kPieceBytes));
    const auto handOn = [&](bool last) { return handOnPiece(page, last, kPieceBytes, write); };
    // The title has to go in between the two constants, since kHead leaves the head open and
    // kStyle closes it.
    page += "<title>Class results \xE2\x80\x93 " + esc(folderName(context.folder)) + "</title>\n";
    page += kStyle;
    page += "<body>\n<header>\n<h1>Class results</h1>\n<p class=\"meta\">";
    // True only for a folder problem that left no students at all. An empty folder that was read
    // without trouble still gets its "0 students", and a folder read in part shows what was found
    // under a warning.
    const bool nothingRead = !results.folderProblem.empty() && results.studentCount() == 0;
    if (nothingRead) {
        page += "The score folder could not be read";
    } else {
        page += num(results.studentCount()) + " students \xC2\xB7 " + num(attempts) +
                " score files read";
        if (!results.skipped.empty()) {
            page += ", " + num(static_cast<long long>(results.skipped.size())) + " skipped";
        }
    }
    // With one list its size and best score fit in the heading line. With several these differ
    // from list to list, so the line gives their number and each list has a line of its own
    // further down.
    if (results.lists.size() == 1) {
        page += " \xC2\xB7 " + num(results.lists[0].wordCount) + " words, best possible score " +
                num(results.lists[0].maximumScore);
    } else if (results.lists.size() > 1) {
        page += " \xC2\xB7 " + num(static_cast<long long>(results.lists.size())) + " word lists";
    }
    page += " \xC2\xB7 folder " + esc(context.folder) + " \xC2\xB7 made " + esc(context.madeAt);
    if (!filter.empty()) {
        page += " \xC2\xB7 only " + esc(filter);
    }
    page += "</p>\n";
    if (!results.folderProblem.empty()) {
        page += std::string("<p class=\"problem\" role=\"alert\">") +
                (nothingRead ? "The score folder could not be read: "
                             : "The score folder could not be read in full: ") +
                esc(results.folderProblem) +
                (nothingRead ? ". There are no results to show until it can be."
                             : ". What follows is only what could be read.") +
                "</p>\n";
    }
    page += "</header>\n";
    if (!nothingRead) {
        for (std::size_t n = 0; n < results.lists.size(); ++n) {
            const ClassResults& list = results.lists[n];
            // The first list has no suffix and the second gets "-2", so the anchors run
            // "students", "students-2" and so on, and a page with one list has plain ids.
            const std::string id = n == 0 ? std::string() : "-" + std::to_string(n + 1);
            if (results.lists.size() > 1 || !list.list.builtIn) {
                // The digest is cut to 19 characters: of the form "sha256:" and hex digits that
                // leaves the 7 of the prefix and 12 digits, enough to tell lists apart by eye. A
                // built-in list goes without one.
                page += "<h2 class=\"listname\" id=\"list" + id +
                        "\">Word list: " + esc(list.list.title) + "</h2>\n<p class=\"meta\">" +
                        num(list.wordCount) + " words, best possible score " +
                        num(list.maximumScore) +
                        (list.list.builtIn ? std::string()
                                           : " \xC2\xB7 " + esc(list.list.digest.substr(0, 19))) +
                        (list.listKnown ? ""
                                        : " \xC2\xB7 the list's copy is missing: words by "
                                          "number only") +
                        "</p>\n";
            }
            // Links may be missing altogether or cover fewer lists than there are; the students of
            // such a list then appear without them.
            studentsSection(
                page, list, id,
                studentLinks && n < studentLinks->size() ? &(*studentLinks)[n] : nullptr);
            statsSection(page, list, id);
            distributionSection(page, list, id);
            wordsSection(page, list, id);
            // Offered between sections, where the string holds complete markup. The grid and the
            // history, which grow with the number of students, each get their own chance to be
            // passed on before the next part is added.
            if (!handOn(false)) {
                return false;
            }
            gridSection(page, list, id);
            if (!handOn(false)) {
                return false;
            }
            historySection(page, list, id);
            if (!handOn(false)) {
                return false;
            }
        }
    }
    // Comes after the lists even when nothing could be read, so a page without results still says
    // what went wrong with the folder and its files.
    filesSection(page, results.folderProblem, results.notices, results.skipped);
    page += "</body>\n</html>\n";
    // The closing call passes on whatever is left, however small, and its answer becomes the
    // answer for the whole page.
    return handOn(true);
}

std::string folderPage(const FolderResults& results, const PageContext& context,
                       std::string_view filter,
                       const std::vector<std::vector<std::string>>* studentLinks) {
    std::string page;
    // The collector accepts each piece and returns true, so the result of writeFolderPage cannot
    // be false here and is not looked at.
    writeFolderPage(results, context, filter, studentLinks, [&page](std::string_view piece) {
        page += piece;
        return true;
    });
    return page;
}

// Going through the folder form means one class and a whole folder share the same layout code, so
// a change to a section shows in both.
std::string classPage(const ClassResults& results, const PageContext& context) {
    return folderPage(asFolderResults(results), context);
}

}  // namespace talmiro
