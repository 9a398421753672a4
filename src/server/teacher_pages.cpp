/*
 * Builds the teachers' HTML pages as strings, and the addresses that lead to a class. Each page
 * starts from the same head, adds its own parts and closes the body itself. Text from outside
 * passes through escapeHtml where it enters the markup, so callers hand over raw text and must not
 * escape it beforehand. The address functions return plain addresses, which are escaped only when
 * a page places them in a link or a form. Nothing is stored: a page shows just what its arguments
 * hold.
 */
#include "server/teacher_pages.h"

#include <cctype>

#include "report/class_page.h"

namespace talmiro {

namespace {

// Leaves body open, so each caller must end its page with the closing body and html tags. The
// title is escaped here for both places it appears in.
std::string pageHead(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           escapeHtml(title) +
           "</title><style>body{font-family:sans-serif;margin:2em auto;max-width:40em}"
           "code{font-size:1.3em}</style></head><body>\n<h1>" +
           escapeHtml(title) + "</h1>\n";
}

}  // namespace

// `added` may be null, when no teacher has just been added. One that carries a problem shows no
// code, and its problem text is not shown either: the caller has to pass that in `message`.
std::string teachersPage(const std::vector<Teacher>& teachers, const std::string& message,
                         const AddedTeacher* added) {
    std::string page = pageHead("The school's teachers");
    if (!message.empty()) {
        page += "<p role=\"alert\"><strong>" + escapeHtml(message) + "</strong></p>\n";
    }
    if (added != nullptr && added->problem.empty()) {
        page += "<p class=\"new-code\">The code of " + escapeHtml(added->teacher.name) +
                ", shown only now: <code>" + escapeHtml(added->code) +
                "</code>. Give it to them; it is not kept in a form anyone can read back.</p>\n";
    }
    page += "<ul class=\"teachers\">\n";
    for (const Teacher& teacher : teachers) {
        page += "<li>" + escapeHtml(teacher.name) +
                (teacher.administrator ? " (administrator)" : "") + "</li>\n";
    }
    page +=
        "</ul>\n<form method=\"post\" action=\"/report/teachers\"><p><label for=\"name\">A new "
        "teacher's name:</label> <input id=\"name\" name=\"name\" required maxlength=\"80\"> "
        "<label><input type=\"checkbox\" name=\"administrator\" value=\"1\"> administrator"
        "</label> <button type=\"submit\">Add</button></p></form>\n"
        "<p><a href=\"/report/\">The class report</a></p>\n</body></html>\n";
    return page;
}

// The link to the teachers' page appears for administrators only; the sign-out form is there for
// everyone.
std::string othersClassPage(const Teacher& teacher) {
    std::string page = pageHead("This class is another teacher's");
    page += "<p>You are signed in as " + escapeHtml(teacher.name) +
            "; this server's class is another teacher's, and its results are theirs.</p>\n";
    if (teacher.administrator) {
        page += "<p><a href=\"/report/teachers\">The school's teachers</a></p>\n";
    }
    page +=
        "<form method=\"post\" action=\"/report/sign-out\"><p><button type=\"submit\">Sign "
        "out</button></p></form>\n</body></html>\n";
    return page;
}

}  // namespace talmiro

namespace talmiro {

// Settings that are off are left out: with both on, the result is the origin, then "/?class=", the
// code, "&capitals" and "&speech=on". The & is not escaped here, so HTML must escape the whole
// address.
std::string studentsAddress(const SchoolClass& schoolClass, const std::string& origin) {
    return origin + "/?class=" + schoolClass.classCode + (schoolClass.capitals ? "&capitals" : "") +
           (schoolClass.speech ? "&speech=on" : "");
}

namespace {

// Percent-encodes a query name or value byte by byte, so that a & or = inside it cannot split the
// query. A space becomes %20, and a two-byte UTF-8 letter becomes two groups, such as %C3%A9.
std::string queryPart(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // isalnum depends on the locale and may accept bytes above 127; the second test makes sure
        // those are still encoded.
        if (std::isalnum(byte) != 0 && byte < 128) {
            encoded += c;
        } else if (c == '-' || c == '_' || c == '.' || c == '~' || c == '/' || c == ':') {
            encoded += c;
        } else {
            encoded += '%';
            // The high four bits come first: byte 0x2B gives 2 and 11, so "%2B".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

}  // namespace

// Returns the address with the class's own settings in it, or nullopt when the given parameters
// already amount to them. An address built here compares equal on the next call, so sending the
// browser to it cannot go round in a loop.
std::optional<std::string> addressWithClassSettings(
    const SchoolClass& schoolClass, const std::string& path,
    const std::vector<std::pair<std::string, std::string>>& params) {
    // As the page reads them: capitals on by itself or with 1; speech, in a class, off unless
    // it says on. A value the page would refuse is left for the page to say so.
    bool capitals = false;
    bool speech = false;
    for (const auto& [name, value] : params) {
        if (name == "capitals") {
            // With capitals on for the class, "capitals=0" gives false and so a new address, while
            // an unreadable value such as "x" takes the class's setting and forces none by itself.
            // When a name is repeated, the last one counts.
            capitals = value.empty() || value == "1" || (value != "0" && schoolClass.capitals);
        } else if (name == "speech") {
            speech = value == "on" || (value != "off" && schoolClass.speech);
        }
    }
    if (capitals == schoolClass.capitals && speech == schoolClass.speech) {
        return std::nullopt;
    }
    std::string query;
    // The other parameters keep their order, and the class's settings go last. For class=ab,
    // capitals=0 and an empty x, in a class with capitals, this gives "?class=ab&x&capitals".
    for (const auto& [name, value] : params) {
        if (name == "capitals" || name == "speech") {
            continue;
        }
        query += (query.empty() ? "?" : "&") + queryPart(name) +
                 (value.empty() ? "" : "=" + queryPart(value));
    }
    // A setting that is off is not written, because the loop above reads a missing one as off.
    if (schoolClass.capitals) {
        query += query.empty() ? "?capitals" : "&capitals";
    }
    if (schoolClass.speech) {
        query += query.empty() ? "?speech=on" : "&speech=on";
    }
    return path + query;
}

// `base` must end in a slash, since "class/renew" and "class/settings" are appended to it
// directly.
std::string classSettingsPage(const SchoolClass& schoolClass, const std::string& origin,
                              const std::string& message, const std::string& base) {
    std::string page = pageHead("The class " + schoolClass.name);
    if (!message.empty()) {
        page += "<p role=\"alert\"><strong>" + escapeHtml(message) + "</strong></p>\n";
    }
    const std::string address = studentsAddress(schoolClass, origin);
    page += schoolClass.closed
                ? "<p>The class is closed: it takes no more results; its results are kept.</p>\n"
                : "<p>Students open: <a href=\"" + escapeHtml(address) + "\">" +
                      escapeHtml(address) + "</a></p>\n";
    // Renewing the code has a form of its own, so that it does not send the settings along. In the
    // settings form an unticked checkbox sends nothing, so whatever reads the form must take a
    // missing name as off.
    page += "<form method=\"post\" action=\"" + escapeHtml(base) +
            "class/renew\"><p><button type=\"submit\">Make "
            "a new class code</button> (the links given out before stop working at once)</p>"
            "</form>\n<form method=\"post\" action=\"" +
            escapeHtml(base) +
            "class/settings\">\n<p><label><input "
            "type=\"checkbox\" name=\"capitals\" value=\"1\"" +
            std::string(schoolClass.capitals ? " checked" : "") +
            "> capitals, as with Caps Lock on</label></p>\n<p><label><input type=\"checkbox\" "
            "name=\"speech\" value=\"1\"" +
            std::string(schoolClass.speech ? " checked" : "") +
            "> F2 says the word aloud</label></p>\n<p><label><input type=\"checkbox\" "
            "name=\"closed\" value=\"1\"" +
            std::string(schoolClass.closed ? " checked" : "") +
            "> closed: no more results</label></p>\n<p><label for=\"retention\">Results are "
            "erased after this many days (0: kept until erased):</label> <input id=\"retention\" "
            "name=\"retention\" type=\"number\" min=\"0\" max=\"3650\" value=\"" +
            std::to_string(schoolClass.retentionDays) +
            "\"></p>\n<p><button type=\"submit\">Keep these settings</button></p></form>\n"
            "<p><a href=\"" +
            escapeHtml(base) + "\">The class report</a></p>\n</body></html>\n";
    return page;
}

}  // namespace talmiro

namespace talmiro {

// Class 7 gives "/report/class/7/". The closing slash matters, because the links to the class's
// pages are made by adding a word such as "roster" to it.
std::string classPagesAddress(std::int64_t classId) {
    return "/report/class/" + std::to_string(classId) + "/";
}

// `form` holds the values to show in the new-class form, so that a refused entry can be given back
// with its message instead of being typed again.
std::string classesPage(const Teacher& teacher, const std::vector<SchoolClass>& classes,
                        const std::vector<ServedWordList>& lists, const std::string& message,
                        const ClassForm& form) {
    std::string page = pageHead("The classes of " + teacher.name);
    if (!message.empty()) {
        page += "<p role=\"alert\"><strong>" + escapeHtml(message) + "</strong></p>\n";
    }
    if (classes.empty()) {
        page += "<p>You have no class yet: make one below.</p>\n";
    } else {
        page += "<ul class=\"classes\">\n";
        for (const SchoolClass& c : classes) {
            // Escaped once here, then used in all four links of the class.
            const std::string base = escapeHtml(classPagesAddress(c.id));
            page += "<li><strong>" + escapeHtml(c.name) + "</strong>" +
                    (c.section.empty() ? "" : " (" + escapeHtml(c.section) + ")") +
                    (c.closed ? " &mdash; closed" : "") + ": <a href=\"" + base +
                    "\">report</a> &middot; <a href=\"" + base +
                    "words\">word list</a> &middot; <a href=\"" + base +
                    "roster\">roster</a> &middot; <a href=\"" + base +
                    "class\">code and settings</a></li>\n";
        }
        page += "</ul>\n";
    }
    page +=
        "<h2>A new class</h2>\n<form method=\"post\" action=\"/report/classes\">\n"
        "<p><label for=\"name\">Name:</label> <input id=\"name\" name=\"name\" required "
        "maxlength=\"80\" value=\"" +
        escapeHtml(form.name) +
        "\"></p>\n<p><label for=\"section\">Section:</label> <input id=\"section\" "
        "name=\"section\" maxlength=\"40\" value=\"" +
        escapeHtml(form.section) +
        "\"></p>\n<p><label for=\"list\">Word list:</label> <select id=\"list\" "
        "name=\"list\"><option value=\"\">The built-in words</option>";
    for (const ServedWordList& list : lists) {
        // The list whose digest equals the form's is preselected. When none matches, no option is
        // marked and the browser shows the first, the built-in words, whose value is empty.
        page += "<option value=\"" + escapeHtml(list.digest) + "\"" +
                (list.digest == form.listDigest ? " selected" : "") + ">" + escapeHtml(list.title) +
                "</option>";
    }
    page +=
        "</select></p>\n<p><label for=\"folder\">Its score folder's name (letters, digits, "
        "'-' and '_'):</label> <input id=\"folder\" name=\"folder\" required maxlength=\"64\" "
        "pattern=\"[A-Za-z0-9_\\-]+\" value=\"" +
        escapeHtml(form.folderName) +
        "\"></p>\n<p><button type=\"submit\">Make the class</button></p></form>\n";
    if (teacher.administrator) {
        page += "<p><a href=\"/report/teachers\">The school's teachers</a></p>\n";
    }
    page +=
        "<form method=\"post\" action=\"/report/sign-out\"><p><button type=\"submit\">Sign "
        "out</button></p></form>\n</body></html>\n";
    return page;
}

}  // namespace talmiro
