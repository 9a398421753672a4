// Turns the bytes a terminal sends for key presses into PC key presses: UTF-8 characters,
// control characters, and the escape sequences of cursor and function keys (VT and xterm forms,
// with xterm's modifier parameter, the Linux console's and rxvt's forms, and whatever the
// terminal's own description adds).
#pragma once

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

struct DecodeStep {
    enum class Status {
        Done,        // `consumed` bytes were read; `produced` tells whether `event` holds a key
        Incomplete,  // the bytes may be the start of a longer sequence: wait for more
    };
    Status status = Status::Done;
    std::size_t consumed = 0;
    bool produced = false;
    InputEvent event;
};

// Decodes the first key of `bytes` (which must not be empty). With `atEnd`, no more bytes are
// coming soon, so a sequence that is cut short is read as separate keys (a lone ESC is Esc).
// `utf8`: characters come as UTF-8; otherwise one byte is one Latin-1 character.
DecodeStep decodeKey(std::string_view bytes, bool atEnd, const std::vector<KeySequence>& extra,
                     bool utf8);

// A byte buffer in front of decodeKey.
class KeyDecoder {
public:
    explicit KeyDecoder(std::vector<KeySequence> extra = {}, bool utf8 = true)
        : extra_(std::move(extra)), utf8_(utf8) {}

    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // Appends every complete key waiting in the buffer; a sequence cut short stays buffered.
    void decode(std::vector<InputEvent>& out) { run(out, false); }
    // Reads whatever is buffered, sequences cut short included.
    void flush(std::vector<InputEvent>& out) { run(out, true); }
    // Bytes are waiting for the rest of their sequence.
    bool pending() const { return !buffer_.empty(); }

private:
    void run(std::vector<InputEvent>& out, bool atEnd);

    std::vector<KeySequence> extra_;
    bool utf8_;
    std::string buffer_;
};

}  // namespace talmiro
