#include "platform/terminal/terminal_keys.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#include <unistd.h>

// term.h defines macros named after terminfo capabilities; these clash with ordinary words.
#undef lines
#undef columns

namespace talmiro {

// The sequences the terminal's description gives for keys without a character. Function keys
// beyond F12 stand for the modified ones: 13..24 Shift, 25..36 Ctrl, 37..48 Ctrl+Shift, 49..60
// Alt, 61..63 Alt+Shift. The extended capabilities (kUP5 and the like) carry xterm's modifier
// number in their names.
std::vector<KeySequence> describedKeys() {
    std::vector<KeySequence> keys;
    auto add = [&keys](const std::string& name, PcKey key, std::uint8_t modifiers) {
        const char* value = tigetstr(name.c_str());
        if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
            return;
        }
        // Keys that send a single byte (a Backspace of 127, say) are read as that byte.
        if (value[0] != '\x1b' || value[1] == '\0') {
            return;
        }
        keys.push_back(KeySequence{value, key, modifiers});
    };

    static constexpr std::uint8_t kFunctionModifiers[] = {
        0, ModShift, ModCtrl, ModCtrl | ModShift, ModAlt, ModAlt | ModShift};
    for (int n = 1; n <= 63; ++n) {
        add("kf" + std::to_string(n), functionKey((n - 1) % 12), kFunctionModifiers[(n - 1) / 12]);
    }

    struct Named {
        const char* plain;
        const char* shifted;
        const char* extended;
        PcKey key;
    };
    static constexpr Named kNamed[] = {
        {"kcuu1", "kri", "kUP", PcKey::Up},     {"kcud1", "kind", "kDN", PcKey::Down},
        {"kcub1", "kLFT", "kLFT", PcKey::Left}, {"kcuf1", "kRIT", "kRIT", PcKey::Right},
        {"khome", "kHOM", "kHOM", PcKey::Home}, {"kend", "kEND", "kEND", PcKey::End},
        {"kpp", "kPRV", "kPRV", PcKey::PageUp}, {"knp", "kNXT", "kNXT", PcKey::PageDown},
        {"kich1", "kIC", "kIC", PcKey::Insert}, {"kdch1", "kDC", "kDC", PcKey::Delete},
    };
    for (const Named& key : kNamed) {
        add(key.plain, key.key, 0);
        add(key.shifted, key.key, ModShift);
        for (int parameter = 2; parameter <= 8; ++parameter) {
            add(std::string(key.extended) + std::to_string(parameter), key.key,
                xtermModifiers(parameter));
        }
    }
    return keys;
}

// Line characters for a terminal whose locale is not UTF-8.
unsigned long alternateLine(char32_t box) {
    switch (box) {
        case U'\u2500':
            return ACS_HLINE;
        case U'\u2502':
            return ACS_VLINE;
        case U'\u250c':
            return ACS_ULCORNER;
        case U'\u2510':
            return ACS_URCORNER;
        case U'\u2514':
            return ACS_LLCORNER;
        case U'\u2518':
            return ACS_LRCORNER;
        case U'\u251c':
            return ACS_LTEE;
        case U'\u2524':
            return ACS_RTEE;
        case U'\u252c':
            return ACS_TTEE;
        case U'\u2534':
            return ACS_BTEE;
        case U'\u253c':
            return ACS_PLUS;
        case U'\u00b7':
            return ACS_BULLET;
        default:
            return 0;
    }
}

std::vector<KeySequence> keysOfTerminalType(const std::string& type) {
    TERMINAL* const earlier = cur_term;
    int status = 0;
    if (setupterm(type.c_str(), STDOUT_FILENO, &status) != OK) {
        return {};
    }
    std::vector<KeySequence> keys = describedKeys();
    del_curterm(cur_term);
    set_curterm(earlier);
    return keys;
}

}  // namespace talmiro
