#include "report/html_text.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "console/pc_charset.h"
#include "console/utf8.h"

namespace talmiro {

namespace {

// The entity of a character the page must not hold as it is; empty for any other.
std::string_view entityOf(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&#39;";
        default:
            return {};
    }
}

// The characters entityOf names, by byte.
constexpr std::array<bool, 256> kNeedsEntity = [] {
    std::array<bool, 256> needs{};
    for (const char c : {'&', '<', '>', '"', '\''}) {
        needs[static_cast<unsigned char>(c)] = true;
    }
    return needs;
}();

}  // namespace

void appendHtml(std::string& page, std::string_view text) {
    // Runs of plain text go in whole; most names and words have nothing to escape.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kNeedsEntity[static_cast<unsigned char>(text[i])]) {
            const std::string_view entity = entityOf(text[i]);
            page.append(text.substr(start, i - start));
            page.append(entity);
            start = i + 1;
        }
    }
    page.append(text.substr(start));
}

void appendPcHtml(std::string& page, std::string_view pcText) {
    // Printable ASCII is itself in both, and goes in run by run (escaped); the rest goes
    // through the character set's table.
    std::size_t start = 0;
    for (std::size_t i = 0; i < pcText.size(); ++i) {
        const auto code = static_cast<std::uint8_t>(pcText[i]);
        if (code >= 32 && code < 127) {
            continue;
        }
        appendHtml(page, pcText.substr(start, i - start));
        const char32_t character = pcToUnicode(code);
        if (character < 0x80) {
            const char plain = static_cast<char>(character);
            appendHtml(page, std::string_view(&plain, 1));
        } else {
            appendUtf8(page, character);
        }
        start = i + 1;
    }
    appendHtml(page, pcText.substr(start));
}

void appendNumber(std::string& page, long long n) {
    if (n < 0) {
        page.append("\xE2\x88\x92");
    }
    // The magnitude as unsigned, so that the lowest long long has one too.
    const unsigned long long magnitude =
        n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, magnitude);
    page.append(digits, end.ptr);
}

bool handOnPiece(std::string& page, bool last, std::size_t pieceBytes,
                 const std::function<bool(std::string_view)>& write) {
    if (last || page.size() >= pieceBytes) {
        const bool written = write(page);
        page.clear();
        return written;
    }
    return true;
}

}  // namespace talmiro
