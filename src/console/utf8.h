// Reading UTF-8 one character at a time, for backends that receive text as bytes, and writing
// it, for those that hand text on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talmiro {

struct Utf8Step {
    enum class Status {
        Character,   // `length` bytes hold `character`
        Invalid,     // the first byte starts no well-formed character; skip `length` (1) byte
        Incomplete,  // the bytes so far begin a character whose rest has not arrived
    };
    Status status = Status::Invalid;
    std::size_t length = 1;
    char32_t character = 0;
};

// The first character of `bytes` (which must not be empty). Only well-formed UTF-8 counts:
// over-long forms, surrogates and values past U+10FFFF are invalid, and they are found at the
// first byte that rules them out, so a broken sequence is never waited for.
Utf8Step decodeUtf8(std::string_view bytes);

// Appends the UTF-8 bytes of `character` (at most U+10FFFF, no surrogate).
void appendUtf8(std::string& text, char32_t character);

}  // namespace talmiro
