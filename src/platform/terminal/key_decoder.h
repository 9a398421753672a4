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

// One decoded input event: a key press, or the quit request that Ctrl+C stands for.
struct TerminalEvent {
    bool quit = false;
    KeyPress key;

    friend bool operator==(const TerminalEvent& a, const TerminalEvent& b) {
        return a.quit == b.quit && a.key.charCode == b.key.charCode &&
               a.key.scanCode == b.key.scanCode && a.key.modifiers == b.key.modifiers;
    }
};

// A byte sequence the terminal's description declares for a key without a character, given
// as the key's unmodified PC scan code and the modifiers held (see extendedKey).
struct KeySequence {
    std::string bytes;
    std::uint8_t baseScan = 0;
    std::uint8_t modifiers = 0;
};

// The key press of a key without a character, given its unmodified PC scan code (F1..F12 and
// the cursor block) and the modifiers held: function keys take their Shift, Ctrl and Alt codes
// (F10: 68, 93, 103, 113), the cursor block its Ctrl and Alt codes; Shift alone leaves the
// cursor block as it is. Alt wins over Ctrl, Ctrl over Shift.
KeyPress extendedKey(std::uint8_t baseScan, std::uint8_t modifiers);

// The modifiers of xterm's modifier parameter: 1 + a bit set of Shift 1, Alt 2, Ctrl 4 and
// Meta 8 (taken as Alt).
std::uint8_t xtermModifiers(int parameter);

// The PC scan code of the key that types an ASCII character (letters, digits, blank, Enter,
// Backspace, Tab, Esc); 0 for the rest.
std::uint8_t asciiScanCode(char32_t character);

struct DecodeStep {
    enum class Status {
        Done,        // `consumed` bytes were read; `produced` tells whether `event` holds a key
        Incomplete,  // the bytes may be the start of a longer sequence: wait for more
    };
    Status status = Status::Done;
    std::size_t consumed = 0;
    bool produced = false;
    TerminalEvent event;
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
    void decode(std::vector<TerminalEvent>& out) { run(out, false); }
    // Reads whatever is buffered, sequences cut short included.
    void flush(std::vector<TerminalEvent>& out) { run(out, true); }
    // Bytes are waiting for the rest of their sequence.
    bool pending() const { return !buffer_.empty(); }

private:
    void run(std::vector<TerminalEvent>& out, bool atEnd);

    std::vector<KeySequence> extra_;
    bool utf8_;
    std::string buffer_;
};

}  // namespace talmiro
