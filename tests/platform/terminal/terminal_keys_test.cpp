// The keys a terminal's description gives, read as the PC keys they stand for.
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace talmiro {
namespace {

// Finds the first entry whose byte sequence is exactly the one given. An empty result means the
// description has no such key, which the caller checks before it looks inside.
std::optional<KeySequence> sent(const std::vector<KeySequence>& keys, const std::string& bytes) {
    for (const KeySequence& key : keys) {
        if (key.bytes == bytes) {
            return key;
        }
    }
    return std::nullopt;
}

TEST(TerminalKeys, XtermsSequencesAreItsFunctionAndCursorKeysWithTheirModifiers) {
    const std::vector<KeySequence> keys = keysOfTerminalType("xterm");
    ASSERT_FALSE(keys.empty()) << "no terminfo description of xterm here";
    struct Case {
        const char* name;
        std::string bytes;
        PcKey key;
        std::uint8_t modifiers;
    };
    // functionKey counts from 0, so functionKey(9) is F10. Terminfo numbers the shifted function
    // keys on after the twelve plain ones: kf22 is 12 + 10, Shift+F10, while kf34 is 24 + 10 with
    // Ctrl and kf58 is 48 + 10 with Alt.
    const Case cases[] = {
        {"F1 (kf1)", "\x1bOP", functionKey(0), 0},
        {"F10 (kf10)", "\x1b[21~", functionKey(9), 0},
        {"Shift+F10 (kf22)", "\x1b[21;2~", functionKey(9), ModShift},
        {"Ctrl+F10 (kf34)", "\x1b[21;5~", functionKey(9), ModCtrl},
        {"Alt+F10 (kf58)", "\x1b[21;3~", functionKey(9), ModAlt},
        {"Up (kcuu1)", "\x1bOA", PcKey::Up, 0},
        {"Ctrl+Up (kUP5)", "\x1b[1;5A", PcKey::Up, ModCtrl},
        {"Shift+Left (kLFT)", "\x1b[1;2D", PcKey::Left, ModShift},
        {"Delete (kdch1)", "\x1b[3~", PcKey::Delete, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<KeySequence> key = sent(keys, c.bytes);
        // Stops the test here when the sequence is missing, because the next lines dereference the
        // optional.
        ASSERT_TRUE(key);
        EXPECT_EQ(key->key, c.key);
        EXPECT_EQ(key->modifiers, c.modifiers);
    }
    // A key that sends one byte (Backspace as 127) is read as that byte, not as a sequence.
    for (const KeySequence& key : keys) {
        EXPECT_GT(key.bytes.size(), 1u);
        EXPECT_EQ(key.bytes[0], '\x1b');
    }
}

// A type without a description gives an empty list, not an error.
TEST(TerminalKeys, AnUnknownTypeHasNoKeys) {
    EXPECT_TRUE(keysOfTerminalType("no-such-terminal").empty());
}

}  // namespace
}  // namespace talmiro
