/*
 * Converts between UTF-8 bytes and single characters. Decoding takes the length and top bits from
 * the lead byte, then adds six bits per following byte; encoding splits the value the same way.
 * Neither keeps state, so after Incomplete the caller must pass the same bytes again with more
 * behind them.
 */
#include "console/utf8.h"

namespace talmiro {

Utf8Step decodeUtf8(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        return {Utf8Step::Status::Character, 1, lead};
    }
    std::size_t length = 0;
    char32_t value = 0;
    // The range the second byte must fall in; it is what excludes the over-long forms, the
    // surrogates and the values past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only begin over-long forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};  // a continuation byte, or a lead byte no well-formed character has
    }
    for (std::size_t k = 1; k < length; ++k) {
        // Tested byte by byte, not up front, so that a wrong byte already present is reported as
        // Invalid before the missing ones count.
        if (k >= bytes.size()) {
            return {Utf8Step::Status::Incomplete, 0, 0};
        }
        const auto b = static_cast<unsigned char>(bytes[k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
            return {};
        }
        // For E2 94 82 the value goes from 2 to 0x94 to 0x2502.
        value = (value << 6) | (b & 0x3F);
    }
    return {Utf8Step::Status::Character, length, value};
}

void appendUtf8(std::string& text, char32_t character) {
    const auto byte = [&text](char32_t bits) { text += static_cast<char>(bits); };
    if (character < 0x80) {
        byte(character);
    } else if (character < 0x800) {
        byte(0xC0 | (character >> 6));
        byte(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        byte(0xE0 | (character >> 12));
        byte(0x80 | ((character >> 6) & 0x3F));
        byte(0x80 | (character & 0x3F));
    } else {
        byte(0xF0 | (character >> 18));
        byte(0x80 | ((character >> 12) & 0x3F));
        byte(0x80 | ((character >> 6) & 0x3F));
        byte(0x80 | (character & 0x3F));
    }
}

}  // namespace talmiro
