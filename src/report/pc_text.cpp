#include "report/pc_text.h"

#include <cstdint>

#include "console/pc_charset.h"

namespace talmiro {

namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string pcTextToUtf8(std::string_view pcText) {
    std::string out;
    out.reserve(pcText.size());
    for (char byte : pcText) {
        const auto code = static_cast<std::uint8_t>(byte);
        // Printable ASCII is itself in both; the rest goes through the character set's table.
        if (code >= 32 && code < 127) {
            out += byte;
        } else {
            appendUtf8(out, pcToUnicode(code));
        }
    }
    return out;
}

namespace {

bool isCleanUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            if (lead < 32 || lead == 127) {
                return false;
            }
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF ||
            value < 0xA0) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::string fileNameForDisplay(std::string_view name) {
    return isCleanUtf8(name) ? std::string(name) : pcTextToUtf8(name);
}

std::size_t utf8Length(std::string_view text) {
    std::size_t length = 0;
    for (char byte : text) {
        length += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }
    return length;
}

}  // namespace talmiro
