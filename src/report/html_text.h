// Pieces of a report page appended in place. A report over thousands of students writes
// megabytes, and a temporary string for every cell and every join was most of its cost.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace talmiro {

// Text made safe for an element's content or a quoted attribute value (& < > " ').
void appendHtml(std::string& page, std::string_view text);
// A text in the program's character set, as UTF-8 and made safe the same way.
void appendPcHtml(std::string& page, std::string_view pcText);
// A whole number; a negative one with a real minus sign, which reads better in a table of
// figures than a hyphen.
void appendNumber(std::string& page, long long n);

// Pieces that need no escaping, one after another.
template <typename... Pieces>
void appendAll(std::string& page, const Pieces&... pieces) {
    (page.append(std::string_view(pieces)), ...);
}

// A page written a piece at a time: `page` handed to `write` and emptied once it holds
// `pieceBytes` or more, or when it is the `last` piece; false when `write` was.
bool handOnPiece(std::string& page, bool last, std::size_t pieceBytes,
                 const std::function<bool(std::string_view)>& write);

}  // namespace talmiro
