/*
 * Builds the HTML pages for seeing, sending and checking a class's word list, and takes the sent
 * file out of a multipart body. The pages share one start and one upload form, and each page
 * function closes the body that pageStart leaves open. The upload form posts the file in the field
 * "list"; the checked page then either shows the form again or offers a button that posts the
 * list's digest. Texts passed in are escaped where they are put into the markup, so callers hand
 * them over plain.
 */
#include "server/word_list_pages.h"

#include "report/class_page.h"

namespace talmiro {

namespace {

// The base is put directly before "words" in the forms' addresses, so it must end in a slash:
// "/report/" gives "/report/words".
std::string pageStart(const std::string& title, const std::string& base) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           escapeHtml(title) +
           "</title><style>body{font-family:sans-serif;margin:2em auto;max-width:46em}"
           "pre{background:#f4f4f4;padding:.5em;overflow-x:auto}"
           ".screens{display:flex;flex-wrap:wrap;gap:1em}figure{margin:0}"
           "pre.screen{background:#000;color:#ccc;line-height:1.15}</style></head><body>\n"
           "<p><a href=\"" +
           escapeHtml(base) + "\">Class report</a></p>\n<h1>" + escapeHtml(title) + "</h1>\n";
}

std::string screenFigure(const std::string& caption, const std::string& picture) {
    return "<figure><figcaption>" + escapeHtml(caption) + "</figcaption><pre class=\"screen\">" +
           escapeHtml(picture) + "</pre></figure>";
}

std::string sendForm(const std::string& base) {
    return "<form method=\"post\" action=\"" + escapeHtml(base) +
           "words\" enctype=\"multipart/form-data\">"
           "<p><label for=\"list\">A word-list file (CSV or tab-separated, as "
           "<code>talmiro words export</code> writes one):</label></p>"
           "<p><input id=\"list\" name=\"list\" type=\"file\" accept=\".csv,.tsv,.txt,text/csv\" "
           "required> <button type=\"submit\">Check it</button></p></form>\n";
}

// The value of `name="..."` in a part's Content-Disposition line.
std::optional<std::string> dispositionValue(const std::string& headers, const std::string& key) {
    // The opening quote is part of the marker, so only quoted values are found.
    const std::string marker = key + "=\"";
    std::size_t at = 0;
    while ((at = headers.find(marker, at)) != std::string::npos) {
        // Not the end of a longer key ("filename" holds "name").
        if (at == 0 || headers[at - 1] == ' ' || headers[at - 1] == ';') {
            const std::size_t begin = at + marker.size();
            const std::size_t end = headers.find('"', begin);
            if (end == std::string::npos) {
                return std::nullopt;
            }
            return headers.substr(begin, end - begin);
        }
        // Steps past a match inside a longer key and goes on looking. In filename="a.csv";
        // name="list" the first hit follows an 'e' and is skipped, and the second gives list.
        at += marker.size();
    }
    return std::nullopt;
}

}  // namespace

// Returns the content of the first part whose name is the field, byte for byte. An empty file
// gives an empty string, which differs from nullopt, the answer when the part is absent or the
// body cannot be split.
std::optional<std::string> multipartFile(const std::string& contentType, const std::string& body,
                                         const std::string& field) {
    if (contentType.rfind("multipart/form-data", 0) != 0) {
        return std::nullopt;
    }
    const std::size_t b = contentType.find("boundary=");
    if (b == std::string::npos) {
        return std::nullopt;
    }
    std::string boundary = contentType.substr(b + 9);
    // Without a ';' the find gives npos and the whole rest is kept. A value of "abc";
    // charset=utf-8 is cut to "abc", and the quotes are taken off next.
    boundary = boundary.substr(0, boundary.find(';'));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    // An empty boundary would leave "--" as the delimiter, which could match dashes within the
    // file.
    if (boundary.empty()) {
        return std::nullopt;
    }
    const std::string delimiter = "--" + boundary;
    std::size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        const std::size_t headersBegin = at + delimiter.size();
        if (body.compare(headersBegin, 2, "--") == 0) {
            return std::nullopt;  // the closing delimiter
        }
        const std::size_t headersEnd = body.find("\r\n\r\n", headersBegin);
        if (headersEnd == std::string::npos) {
            return std::nullopt;
        }
        const std::size_t contentBegin = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the content. A file
        // ending in its own line break therefore keeps it, since two stand before the next
        // delimiter.
        const std::size_t next = body.find("\r\n" + delimiter, contentBegin);
        if (next == std::string::npos) {
            return std::nullopt;  // cut short: never half a file
        }
        const std::string headers = body.substr(headersBegin, headersEnd - headersBegin);
        // A part without a name gives nullopt, which equals no field, so it is passed over.
        if (dispositionValue(headers, "name") == field) {
            return body.substr(contentBegin, next - contentBegin);
        }
        // Skips the two bytes of the line break, so that the position is again at the delimiter's
        // dashes, as after the first find.
        at = next + 2;
    }
    return std::nullopt;
}

std::string wordListPage(const ServedWordList& current, const std::string& news,
                         const std::string& base) {
    std::string page = pageStart("The class's word list", base);
    if (!news.empty()) {
        page += "<p role=\"status\"><strong>" + escapeHtml(news) + "</strong></p>\n";
    }
    // Empty bytes stand for the built-in list; the title and digest are shown only for a list of
    // the class's own.
    if (current.bytes.empty()) {
        page += "<p>The class is taught the built-in words.</p>\n";
    } else {
        page += "<p>The class is taught <strong>" + escapeHtml(current.title) +
                "</strong> (<code>" + escapeHtml(current.digest) +
                "</code>). A page opened from now on takes it.</p>\n";
    }
    page += sendForm(base);
    return page + "</body></html>\n";
}

std::string checkedListPage(const std::string& fileName, const ServedWordListRead& read,
                            const std::string& base) {
    std::string page = pageStart(
        read.ok ? "A list that can be taught: " + read.list.title : "A list that cannot be taught",
        base);
    // The report is shown whether or not the list passed, so one that can be taught may still come
    // with remarks. An empty report is replaced by a line with the file's name.
    page += "<h2>The check</h2>\n<pre class=\"check\">" +
            escapeHtml(read.report.empty() ? fileName + ": no problems\n" : read.report) +
            "</pre>\n";
    // A refused list ends here: the page offers the upload form again, with neither the button to
    // use the list nor the previews.
    if (!read.ok) {
        page += "<p>Nothing of it is taught. Mend the lines above and send it again.</p>\n" +
                sendForm(base);
        return page + "</body></html>\n";
    }
    // This form sends the digest alone, so whatever answers it must find the checked list by that
    // digest. It has no multipart encoding, so multipartFile does not read it.
    page += "<form method=\"post\" action=\"" + escapeHtml(base) +
            "words/use\"><input type=\"hidden\" "
            "name=\"list\" value=\"" +
            escapeHtml(read.list.digest) +
            "\"><p><button type=\"submit\">Make it the class's list</button> (pages opened "
            "from then on teach it; lessons under way keep theirs)</p></form>\n";
    page += "<h2>Each word as the lesson shows it</h2>\n";
    for (std::size_t i = 0; i < read.preview.size(); ++i) {
        const WordScreensText& word = read.preview[i];
        // Words are numbered from 1 on the page, so preview[0] is headed "Word 1".
        page += "<h3>Word " + std::to_string(i + 1) + "</h3>\n<div class=\"screens\">" +
                screenFigure("The first question: " + word.word, word.questionScreen) +
                screenFigure("The go-on prompt", word.goOnScreen) + "</div>\n";
    }
    return page + "</body></html>\n";
}

}  // namespace talmiro
