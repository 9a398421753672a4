#include "server/teacher_pages.h"

#include "report/class_page.h"

namespace talmiro {

namespace {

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
