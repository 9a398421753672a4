#include "report/pc_text.h"

#include <cstdint>

#include "console/pc_charset.h"
#include "console/utf8.h"

namespace talmiro {

std::string pcTextToUtf8(std::string_view pcText) {
    std::string out;
    out.reserve(pcText.size());
    // Printable ASCII is itself in both, and goes in run by run; the rest goes through the
    // character set's table.
    std::size_t start = 0;
    for (std::size_t i = 0; i < pcText.size(); ++i) {
        const auto code = static_cast<std::uint8_t>(pcText[i]);
        if (code < 32 || code >= 127) {
            out.append(pcText.substr(start, i - start));
            appendUtf8(out, pcToUnicode(code));
            start = i + 1;
        }
    }
    out.append(pcText.substr(start));
    return out;
}

namespace {

bool isCleanUtf8(std::string_view text) {
    while (!text.empty()) {
        const Utf8Step step = decodeUtf8(text);
        // C0 and C1 controls and DEL would reach a terminal or a page as controls.
        if (step.status != Utf8Step::Status::Character || step.character < 32 ||
            (step.character >= 127 && step.character < 0xA0)) {
            return false;
        }
        text.remove_prefix(step.length);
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
