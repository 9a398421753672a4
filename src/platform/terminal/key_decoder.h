// Turns the bytes a terminal sends for key presses into PC key presses: UTF-8 characters,
// control characters, and the escape sequences of cursor and function keys (VT and xterm forms,
// with xterm's modifier parameter, the Linux console's and rxvt's forms, and whatever the
// terminal's own description adds).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.h"

namespace talmiro {

// A byte sequence the terminal's description declares for a key without a character, given
// as the key and the modifiers held.
struct KeySequence {
    std::string bytes;
    PcKey key = PcKey::Esc;
    std::uint8_t modifiers = 0;
};

// The modifiers of xterm's modifier parameter: 1 + a bit set of Shift 1, Alt 2, Ctrl 4 and
// Meta 8 (taken as Alt).
std::uint8_t xtermModifiers(int parameter);

// No key sends a longer sequence. A sequence that grows past it is dropped whole, whether it
// arrives at once or in pieces, and the decoder never holds more of it.
constexpr std::size_t kMaxSequenceLength = 32;

// The terminal's sequences by their second byte (the first is always ESC).
using KeySequenceIndex = std::array<std::vector<KeySequence>, 256>;

// Decodes a byte stream into key presses in one pass: every byte is looked at a bounded number
// of times, the stack use is constant, and what stays buffered between reads is at most the start
// of one sequence (kMaxSequenceLength bytes). Decoding gives the same keys whether the stream
// arrives whole or in pieces, each piece followed by decode() and the last by flush().
// `utf8`: characters come as UTF-8; otherwise one byte is one Latin-1 character.
class KeyDecoder {
public:
    explicit KeyDecoder(std::vector<KeySequence> extra = {}, bool utf8 = true);

    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // Appends every complete key waiting in the buffer; a sequence cut short stays buffered.
    void decode(std::vector<InputEvent>& out) { run(out, false); }
    // Reads whatever is buffered, no more bytes coming soon: a sequence cut short is read as
    // separate keys (a lone ESC is Esc).
    void flush(std::vector<InputEvent>& out) { run(out, true); }
    // Bytes are waiting for the rest of their sequence, or the rest of an over-long one is being
    // skipped: either ends with flush() when no more bytes come for a while.
    bool pending() const { return !buffer_.empty() || skip_ != Skip::None; }
    // How many bytes are waiting.
    std::size_t pendingBytes() const { return buffer_.size(); }

private:
    enum class Skip { None, Parameters, Intermediates };

    void run(std::vector<InputEvent>& out, bool atEnd);

    KeySequenceIndex extra_;
    bool utf8_;
    std::string buffer_;
    Skip skip_ = Skip::None;
};

}  // namespace talmiro
