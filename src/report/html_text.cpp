#include "report/html_text.h"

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

}  // namespace

void appendHtml(std::string& page, std::string_view text) {
    // Runs of plain text go in whole; most names and words have nothing to escape.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view entity = entityOf(text[i]);
        if (!entity.empty()) {
            page.append(text.substr(start, i - start));
            page.append(entity);
            start = i + 1;
        }
    }
    page.append(text.substr(start));
}

void appendPcHtml(std::string& page, std::string_view pcText) {
    for (const char byte : pcText) {
        const auto code = static_cast<std::uint8_t>(byte);
        // Printable ASCII is itself in both; the rest goes through the character set's table.
        const char32_t character = code >= 32 && code < 127 ? code : pcToUnicode(code);
        if (character < 0x80) {
            const char plain = static_cast<char>(character);
            const std::string_view entity = entityOf(plain);
            if (entity.empty()) {
                page += plain;
            } else {
                page.append(entity);
            }
        } else {
            appendUtf8(page, character);
        }
    }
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

}  // namespace talmiro
