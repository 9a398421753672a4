#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "console/pc_charset.h"
#include "console/pc_keyboard.h"
#include "console/utf8.h"

namespace talmiro {

namespace {

constexpr unsigned char kEsc = 0x1b;

// What a byte sequence stands for, before the modifiers are folded into the scan code.
struct RawKey {
    enum class Kind { None, Quit, Character, Named } kind = Kind::None;
    std::uint8_t code = 0;   // character code, for a Character
    std::uint8_t scan = 0;   // scan code, for a Character
    PcKey key = PcKey::Esc;  // for a Named key
    std::uint8_t modifiers = 0;
};

// One key read off the front of the bytes, or the news that more bytes must come first, or
// that the bytes begin a sequence longer than any key's.
struct RawStep {
    enum class Status { Done, Incomplete, Overlong } status = Status::Done;
    std::size_t consumed = 0;
    RawKey raw;
    bool inIntermediates = false;  // Overlong: cut among the intermediate bytes
};

RawStep done(std::size_t consumed, const RawKey& raw) {
    return RawStep{RawStep::Status::Done, consumed, raw};
}

RawStep incomplete() {
    return RawStep{RawStep::Status::Incomplete, 0, {}};
}

RawStep overlong(std::size_t consumed, bool inIntermediates) {
    return RawStep{RawStep::Status::Overlong, consumed, {}, inIntermediates};
}

bool isParameterByte(unsigned char b) {
    return b >= 0x30 && b <= 0x3f;
}

// rxvt ends its Shift forms with '$', which is an intermediate byte elsewhere.
bool isIntermediateByte(unsigned char b) {
    return b >= 0x20 && b <= 0x2f && b != '$';
}

bool isFinalByte(unsigned char b) {
    return b == '$' || (b >= 0x40 && b <= 0x7e);
}

RawKey character(std::uint8_t code, std::uint8_t scanCode, std::uint8_t modifiers = 0) {
    return RawKey{RawKey::Kind::Character, code, scanCode, PcKey::Esc, modifiers};
}

RawKey named(PcKey key, std::uint8_t modifiers) {
    return RawKey{RawKey::Kind::Named, 0, 0, key, modifiers};
}

// A key whose press is complete as it stands: Alt by an Esc in front does not apply to it.
RawKey plainKey(PcKey key, std::uint8_t modifiers = 0) {
    const KeyPress press = pcKeyPress(key, modifiers);
    return character(press.charCode, press.scanCode, press.modifiers);
}

RawKey escKey() {
    static const RawKey kEscKey = plainKey(PcKey::Esc);  // the commonest key of a flood
    return kEscKey;
}

// The key of a final letter shared by CSI and SS3 sequences (ESC [ A, ESC O P, ...).
std::optional<PcKey> letterKey(char letter) {
    static constexpr std::pair<char, PcKey> kLetters[] = {
        {'A', PcKey::Up},   {'B', PcKey::Down}, {'C', PcKey::Right}, {'D', PcKey::Left},
        {'H', PcKey::Home}, {'F', PcKey::End},  {'P', PcKey::F1},    {'Q', PcKey::F2},
        {'R', PcKey::F3},   {'S', PcKey::F4},
    };
    for (const auto& [final, key] : kLetters) {
        if (final == letter) {
            return key;
        }
    }
    return std::nullopt;
}

// The key of the number in ESC [ n ~ (VT numbers; 7 and 8 are rxvt's Home and End).
std::optional<PcKey> tildeKey(int number) {
    static constexpr std::pair<int, PcKey> kNumbers[] = {
        {1, PcKey::Home}, {7, PcKey::Home}, {2, PcKey::Insert}, {3, PcKey::Delete},
        {4, PcKey::End},  {8, PcKey::End},  {5, PcKey::PageUp}, {6, PcKey::PageDown},
        {11, PcKey::F1},  {12, PcKey::F2},  {13, PcKey::F3},    {14, PcKey::F4},
        {15, PcKey::F5},  {17, PcKey::F6},  {18, PcKey::F7},    {19, PcKey::F8},
        {20, PcKey::F9},  {21, PcKey::F10}, {23, PcKey::F11},   {24, PcKey::F12},
    };
    for (const auto& [code, key] : kNumbers) {
        if (code == number) {
            return key;
        }
    }
    return std::nullopt;
}

// Parameters of a CSI sequence: numbers separated by ';', missing ones as -1. Nullopt for
// private forms (a leading '<', '=', '>' or '?'), which no key sends.
std::optional<std::vector<int>> parameters(std::string_view text) {
    std::vector<int> values;
    if (!text.empty() && (text[0] < '0' || text[0] > ';')) {
        return std::nullopt;
    }
    int value = -1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 100000) {
                return std::nullopt;
            }
        } else if (c == ';') {
            values.push_back(value);
            value = -1;
        } else {
            return std::nullopt;
        }
    }
    values.push_back(value);
    return values;
}

RawKey csiKey(std::string_view parameterText, char final) {
    const auto params = parameters(parameterText);
    if (!params) {
        return {};
    }
    const int first = (*params)[0];
    const int second = params->size() > 1 ? (*params)[1] : -1;
    if (auto key = letterKey(final)) {
        return named(*key, xtermModifiers(second));
    }
    std::uint8_t modifiers = 0;
    switch (final) {
        case '~':
            modifiers = xtermModifiers(second);
            break;
        case '$':  // rxvt's Shift, Ctrl and Ctrl+Shift forms
            modifiers = ModShift;
            break;
        case '^':
            modifiers = ModCtrl;
            break;
        case '@':
            modifiers = ModCtrl | ModShift;
            break;
        case 'Z':
            return plainKey(PcKey::Tab, ModShift);
        default:
            return {};
    }
    if (auto key = tildeKey(first)) {
        return named(*key, modifiers);
    }
    return {};
}

RawStep decodeCsi(std::string_view bytes, bool atEnd) {
    // bytes: ESC [ ...
    if (bytes.size() < 3) {
        return atEnd ? done(1, escKey()) : incomplete();
    }
    if (bytes[2] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
        if (bytes.size() < 4) {
            return atEnd ? done(1, escKey()) : incomplete();
        }
        const char c = bytes[3];
        if (c >= 'A' && c <= 'E') {
            return done(4, named(functionKey(c - 'A'), 0));
        }
        return done(4, {});
    }
    // Never more than kMaxSequenceLength bytes are looked at: a longer sequence comes from no
    // key and is dropped whole, the decoder skipping the rest of it as it arrives.
    const std::size_t end = std::min(bytes.size(), kMaxSequenceLength);
    std::size_t i = 2;
    while (i < end && isParameterByte(static_cast<unsigned char>(bytes[i]))) {
        ++i;
    }
    const std::size_t parameterEnd = i;
    while (i < end && isIntermediateByte(static_cast<unsigned char>(bytes[i]))) {
        ++i;
    }
    if (i >= kMaxSequenceLength) {
        return overlong(i, parameterEnd != i);
    }
    if (i >= bytes.size()) {
        return atEnd ? done(1, escKey()) : incomplete();
    }
    const unsigned char final = static_cast<unsigned char>(bytes[i]);
    if (!isFinalByte(final)) {
        return done(i, {});  // broken off by a byte that belongs to no sequence
    }
    if (parameterEnd != i) {
        return done(i + 1, {});  // intermediate bytes: no key sends them
    }
    return done(i + 1, csiKey(bytes.substr(2, parameterEnd - 2), static_cast<char>(final)));
}

RawStep decodeSs3(std::string_view bytes, bool atEnd) {
    // bytes: ESC O ...; some terminals put a modifier digit between: ESC O 5 P.
    std::size_t i = 2;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i < 4) {
        ++i;
    }
    if (i >= bytes.size()) {
        if (!atEnd) {
            return incomplete();
        }
        return bytes.size() == 2 ? done(2, character(0, pcScanCodeOfLegend('o'), ModAlt))
                                 : done(1, escKey());
    }
    int modifierParameter = -1;
    if (i > 2) {
        modifierParameter = 0;
        for (std::size_t k = 2; k < i; ++k) {
            modifierParameter = modifierParameter * 10 + (bytes[k] - '0');
        }
    }
    const char final = bytes[i];
    if (auto key = letterKey(final)) {
        return done(i + 1, named(*key, xtermModifiers(modifierParameter)));
    }
    if (final == 'M') {  // keypad Enter in application mode
        return done(i + 1, plainKey(PcKey::KeypadEnter));
    }
    return done(i + 1, {});
}

// `bytes` starts with ESC. `altPrefix`: an ESC in front may stand for Alt with the key whose
// sequence follows (once: the ESC of that sequence is not looked at the same way again).
RawStep decodeEscape(std::string_view bytes, bool atEnd, const KeySequenceIndex& extra,
                     bool altPrefix) {
    if (bytes.size() == 1) {
        return atEnd ? done(1, escKey()) : incomplete();
    }
    const unsigned char second = static_cast<unsigned char>(bytes[1]);
    // The terminal's own description first: it knows the keys this terminal sends. While the
    // bytes so far could still grow into one of its sequences, they wait for the rest.
    const KeySequence* best = nullptr;
    for (const KeySequence& sequence : extra[second]) {
        if (bytes.starts_with(sequence.bytes)) {
            if (!best || sequence.bytes.size() > best->bytes.size()) {
                best = &sequence;
            }
        } else if (!atEnd && sequence.bytes.starts_with(bytes)) {
            return incomplete();
        }
    }
    if (best) {
        return done(best->bytes.size(), named(best->key, best->modifiers));
    }

    if (second == '[') {
        return decodeCsi(bytes, atEnd);
    }
    if (second == 'O') {
        return decodeSs3(bytes, atEnd);
    }
    if (second == kEsc && altPrefix) {
        // ESC before a key's sequence is how many terminals send Alt with that key.
        RawStep inner = decodeEscape(bytes.substr(1), atEnd, extra, false);
        switch (inner.status) {
            case RawStep::Status::Incomplete:
                return inner;
            case RawStep::Status::Overlong:
                inner.consumed += 1;
                return inner;
            case RawStep::Status::Done:
                break;
        }
        if (inner.raw.kind == RawKey::Kind::Named) {
            inner.raw.modifiers |= ModAlt;
            inner.consumed += 1;
            return inner;
        }
        return done(1, escKey());
    }
    if (second >= 'a' && second <= 'z') {
        // Alt with a letter: like the PC, no character, the letter's scan code.
        return done(2, character(0, pcScanCodeOfLegend(second), ModAlt));
    }
    if (second >= 'A' && second <= 'Z') {
        return done(2, character(0, pcScanCodeOfLegend(second), ModAlt | ModShift));
    }
    return done(1, escKey());
}

RawStep decodeCharacter(char32_t character32) {
    if (character32 < 0x80) {
        const auto b = static_cast<std::uint8_t>(character32);
        switch (b) {
            case 3:
                return done(1, RawKey{RawKey::Kind::Quit});
            case 10:
            case 13:
                return done(1, plainKey(PcKey::Enter));
            case 8:
            case 127:
                return done(1, plainKey(PcKey::Backspace));
            case 9:
                return done(1, plainKey(PcKey::Tab));
            default:
                break;
        }
        if (b >= 1 && b <= 26) {
            return done(1, character(b, pcScanCodeOfLegend(char32_t('a' + b - 1)), ModCtrl));
        }
        if (b < 32) {
            return done(1, {});  // Ctrl+@, Ctrl+\ and the like type nothing
        }
        // Only letters, digits and the blank name their key the same on every layout.
        const bool keyKnown =
            (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == ' ';
        return done(1, character(b, keyKnown ? pcScanCodeOfLegend(b) : 0));
    }
    if (auto code = unicodeToPc(character32)) {
        return done(1, character(*code, 0));
    }
    return done(1, {});
}

}  // namespace

std::uint8_t xtermModifiers(int parameter) {
    if (parameter < 2) {
        return 0;
    }
    const int bits = parameter - 1;
    std::uint8_t modifiers = 0;
    if (bits & 1) {
        modifiers |= ModShift;
    }
    if (bits & (2 | 8)) {
        modifiers |= ModAlt;
    }
    if (bits & 4) {
        modifiers |= ModCtrl;
    }
    return modifiers;
}

KeyDecoder::KeyDecoder(std::vector<KeySequence> extra, bool utf8) : utf8_(utf8) {
    for (KeySequence& sequence : extra) {
        // Sequences longer than any key's would be dropped before they were complete.
        if (sequence.bytes.size() >= 2 && sequence.bytes.size() <= kMaxSequenceLength) {
            const auto second = static_cast<unsigned char>(sequence.bytes[1]);
            extra_[second].push_back(std::move(sequence));
        }
    }
}

namespace {

RawStep decodeRaw(std::string_view bytes, bool atEnd, const KeySequenceIndex& extra, bool utf8) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead == kEsc) {
        return decodeEscape(bytes, atEnd, extra, true);
    }
    if (lead < 0x80 || !utf8) {
        return decodeCharacter(lead);
    }
    const Utf8Step utf8Step = decodeUtf8(bytes);
    if (utf8Step.status == Utf8Step::Status::Incomplete) {
        return atEnd ? done(1, {}) : incomplete();
    }
    if (utf8Step.status == Utf8Step::Status::Invalid) {
        return done(utf8Step.length, {});
    }
    RawStep step = decodeCharacter(utf8Step.character);
    step.consumed = utf8Step.length;
    return step;
}

std::optional<InputEvent> eventOf(const RawKey& raw) {
    switch (raw.kind) {
        case RawKey::Kind::None:
            return std::nullopt;
        case RawKey::Kind::Quit:
            return InputEvent{true, {}};
        case RawKey::Kind::Character:
            return InputEvent{false, KeyPress{raw.code, raw.scan, raw.modifiers}};
        case RawKey::Kind::Named:
            return InputEvent{false, pcKeyPress(raw.key, raw.modifiers)};
    }
    return std::nullopt;
}

}  // namespace

void KeyDecoder::run(std::vector<InputEvent>& out, bool atEnd) {
    const std::string_view bytes(buffer_);
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (skip_ != Skip::None) {
            // The rest of a sequence too long for any key, up to and with its final byte; a byte
            // that belongs to no sequence ends it and is read as itself.
            const auto b = static_cast<unsigned char>(bytes[at]);
            if (skip_ == Skip::Parameters && isParameterByte(b)) {
                ++at;
                continue;
            }
            if (isIntermediateByte(b)) {
                skip_ = Skip::Intermediates;
                ++at;
                continue;
            }
            skip_ = Skip::None;
            if (isFinalByte(b)) {
                ++at;
            }
            continue;
        }
        const RawStep step = decodeRaw(bytes.substr(at), atEnd, extra_, utf8_);
        if (step.status == RawStep::Status::Incomplete) {
            break;
        }
        if (step.status == RawStep::Status::Overlong) {
            skip_ = step.inIntermediates ? Skip::Intermediates : Skip::Parameters;
        } else if (const std::optional<InputEvent> event = eventOf(step.raw)) {
            out.push_back(*event);
        }
        at += step.consumed;
    }
    buffer_.erase(0, at);
    if (atEnd) {
        // A pause ends whatever sequence was being skipped.
        skip_ = Skip::None;
    }
}

}  // namespace talmiro
