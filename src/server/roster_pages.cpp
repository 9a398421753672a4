/*
 * Builds the teacher's roster pages as HTML strings and holds the hex codec that carries a file
 * through a form. Both pages open with the shared page head, fill tables through the shared row
 * and table helpers, and end with the form to send a file, closing the body themselves. A file
 * with problems gets a page without an apply button; a readable one gets its changes and a hidden
 * copy of its bytes with two digests, which come back when the teacher applies it. Nothing is
 * stored here, so each page depends on its arguments alone.
 */
#include "server/roster_pages.h"

#include "report/class_page.h"

namespace talmiro {

namespace {

// Leaves the body open: the caller appends its content and then the closing tags. The title is
// escaped here, so callers pass it as plain text.
std::string pageStart(const std::string& title, const std::string& base) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           escapeHtml(title) +
           "</title><style>body{font-family:sans-serif;margin:2em auto;max-width:50em}"
           "pre{background:#f4f4f4;padding:.5em;overflow-x:auto}"
           "table{border-collapse:collapse}th,td{border:1px solid #ccc;padding:.2em .5em;"
           "text-align:left}</style></head><body>\n"
           "<p><a href=\"" +
           escapeHtml(base) + "\">Class report</a></p>\n<h1>" + escapeHtml(title) + "</h1>\n";
}

// `base` has to end in a slash, as the path is simply joined: "/report/" gives "/report/roster".
// The input's name, "roster", is the field the receiving route looks up in the multipart body, so
// the two change together.
std::string sendForm(const std::string& base) {
    return "<form method=\"post\" action=\"" + escapeHtml(base) +
           "roster\" enctype=\"multipart/form-data\">"
           "<p><label for=\"roster\">A roster file (CSV or tab-separated, with the columns "
           "<em>display name</em>, <em>login name</em>, <em>section</em>, and optionally "
           "<em>external ID</em> and <em>PIN</em>):</label></p>"
           "<p><input id=\"roster\" name=\"roster\" type=\"file\" "
           "accept=\".csv,.tsv,.txt,text/csv\" required> <button type=\"submit\">Check "
           "it</button></p></form>\n";
}

// The cells follow the order of the headings in tableStart. `extra` goes in as markup, unescaped,
// so a caller escapes its own text first. The PIN column shows `hasPin`, never the PIN.
std::string entryRow(const RosterEntry& entry, const std::string& extra = "") {
    return "<tr><td>" + escapeHtml(entry.displayName) + "</td><td>" + escapeHtml(entry.loginName) +
           "</td><td>" + escapeHtml(entry.section) + "</td><td>" + escapeHtml(entry.externalId) +
           "</td><td>" + (entry.hasPin ? "yes" : "no") + "</td>" + extra + "</tr>\n";
}

// Leaves the table body open for rows; the caller closes both tags. `extraHeading` is raw markup
// and needs a matching `extra` cell in each row.
std::string tableStart(const std::string& caption, const std::string& extraHeading = "") {
    return "<table><caption>" + escapeHtml(caption) +
           "</caption><thead><tr><th scope=\"col\">Display name</th><th scope=\"col\">Login "
           "name</th><th scope=\"col\">Section</th><th scope=\"col\">External ID</th><th "
           "scope=\"col\">PIN</th>" +
           extraHeading + "</tr></thead><tbody>\n";
}

// Adds a plain "s" unless n is 1: "0 students", "1 student", "2 students". It suits only words
// with a regular plural.
std::string count(std::size_t n, const std::string& one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

}  // namespace

std::string rosterPage(const std::vector<RosterEntry>& current, const std::string& news,
                       const std::string& base) {
    std::string page = pageStart("The class's roster", base);
    if (!news.empty()) {
        page += "<p role=\"status\"><strong>" + escapeHtml(news) + "</strong></p>\n";
    }
    if (current.empty()) {
        page += "<p>The class has no roster: its students type their login name and section.</p>\n";
    } else {
        page +=
            "<p>The lesson's page shows these names for the students to pick from (never "
            "their PINs).</p>\n" +
            tableStart(count(current.size(), "student") + " on the roster");
        for (const RosterEntry& entry : current) {
            page += entryRow(entry);
        }
        page += "</tbody></table>\n";
    }
    return page + sendForm(base) + "</body></html>\n";
}

std::string hexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // A plain char may be signed, and a byte from 0x80 up would then give a negative index. As
        // unsigned, 0xe9 splits into 14 and 9 and gives "e9".
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// Undoes hexOf: "e9" gives 14 * 16 + 9 = 233. Capital digits are refused, as hexOf writes none,
// and an odd length is refused before pairs are read, so `i + 1` stays in range. Empty input gives
// an empty string, not nullopt.
std::optional<std::string> bytesOfHex(std::string_view hex) {
    const auto value = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = value(hex[i]);
        const int low = value(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::string checkedRosterPage(const RosterFileRead& read, const RosterChanges& changes,
                              const std::string& fileBytes, const std::string& fileDigest,
                              const std::string& rosterDigest, const std::string& base) {
    // With problems the page ends here: `changes` is not looked at and no apply form is offered.
    if (!read.ok()) {
        std::string page = pageStart("A roster that cannot be imported", base);
        page += "<h2>Its problems</h2>\n<pre class=\"check\">" +
                escapeHtml(rosterLines(read.problems)) +
                "</pre>\n<p>Nothing of the file is taken, and the class keeps its roster. Mend "
                "the lines above and send it again.</p>\n" +
                sendForm(base);
        return page + "</body></html>\n";
    }
    std::string page = pageStart("What importing the roster would change", base);
    if (!read.warnings.empty()) {
        page += "<h2>To know</h2>\n<pre class=\"warnings\">" +
                escapeHtml(rosterLines(read.warnings)) + "</pre>\n";
    }
    page += "<p class=\"summary\">" + count(changes.added.size(), "student") + " added, " +
            std::to_string(changes.changed.size()) + " changed, " +
            std::to_string(changes.removed.size()) + " removed, " +
            std::to_string(changes.unchanged) + " unchanged.</p>\n";
    if (!changes.added.empty()) {
        page += "<section class=\"added\"><h2>Added</h2>\n" + tableStart("Added");
        for (const RosterEntry& entry : changes.added) {
            page += entryRow(entry);
        }
        page += "</tbody></table></section>\n";
    }
    if (!changes.changed.empty()) {
        page += "<section class=\"changed\"><h2>Changed</h2>\n" +
                tableStart("Changed, as they will be", "<th scope=\"col\">What changes</th>");
        for (const RosterChange& change : changes.changed) {
            std::string what;
            // Joins the field names with commas, so two fields "a" and "b" read "a, b". The text
            // stays plain until the row is added, where it is escaped once as a whole.
            for (const std::string& field : change.fields) {
                what += (what.empty() ? "" : ", ") + field;
            }
            // The row shows the entry as it will be, so the old display name is added to let the
            // teacher recognise the student.
            if (change.before.displayName != change.after.displayName) {
                what += " (was " + change.before.displayName + ")";
            }
            page += entryRow(change.after, "<td>" + escapeHtml(what) + "</td>");
        }
        page += "</tbody></table></section>\n";
    }
    if (!changes.removed.empty()) {
        page +=
            "<section class=\"removed\"><h2>Removed</h2>\n<p>Their results are kept; they "
            "are no longer on the page's list of names.</p>\n" +
            tableStart("Removed");
        for (const RosterEntry& entry : changes.removed) {
            page += entryRow(entry);
        }
        page += "</tbody></table></section>\n";
    }
    page +=
        "<p>PINs are taken as the file gives them; the server never shows a kept PIN, so a "
        "PIN given again is not compared.</p>\n";
    // The apply form below follows in this case too.
    if (changes.none()) {
        page += "<p>The file gives the roster the class has now.</p>\n";
    }
    // The hidden names "file", "roster" and "content" are the ones applySentRoster reads. The hex
    // needs no escaping, having only 0-9 and a-f.
    page += "<form method=\"post\" action=\"" + escapeHtml(base) +
            "roster/apply\"><input type=\"hidden\" "
            "name=\"file\" value=\"" +
            escapeHtml(fileDigest) + "\"><input type=\"hidden\" name=\"roster\" value=\"" +
            escapeHtml(rosterDigest) + "\"><input type=\"hidden\" name=\"content\" value=\"" +
            hexOf(fileBytes) +
            "\"><p><button type=\"submit\">Apply these changes</button></p></form>\n";
    return page + sendForm(base) + "</body></html>\n";
}

}  // namespace talmiro
