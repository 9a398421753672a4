/*
 * Checks that the bytes a terminal sends become the right PC key presses, each a character code, a
 * scan code and modifiers, or a request to quit. Tables of byte strings go through expectCases and
 * decodeAll, which feed a new KeyDecoder, decode what is complete and then flush what is still
 * waiting; the results are compared as text made by describe. Tests about split reads drive the
 * decoder by hand, because there the state between two decode calls matters. The flood and random
 * tests use decodeWholeAndInPieces to compare one stream decoded at once and in pieces.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "decoding_in_pieces.h"

namespace talmiro {
namespace {

// A key press that is not a quit. The character code is 0 for keys that type nothing, such as the
// arrows, and the scan code is 0 for characters expected without one, such as '.' or an accented
// letter.
InputEvent key(std::uint8_t charCode, std::uint8_t scanCode, std::uint8_t modifiers = 0) {
    return InputEvent{false, KeyPress{charCode, scanCode, modifiers}};
}

const InputEvent kQuit{true, {}};
const InputEvent kEsc = key(27, 1);

// Everything the bytes stand for, as when no more bytes follow them for a while.
std::vector<InputEvent> decodeAll(const std::string& bytes, std::vector<KeySequence> extra = {}) {
    // A new decoder for each call, so bytes left waiting by one case cannot reach the next. UTF-8
    // stays on, as it is when the second argument is left out.
    KeyDecoder decoder(std::move(extra));
    decoder.feed(bytes);
    std::vector<InputEvent> events;
    // The order matters: decode takes the complete keys and leaves a possible start of a sequence,
    // such as a lone Esc, and flush then settles that as keys. Both append to the same list, so
    // the keys stay in the order they were typed.
    decoder.decode(events);
    decoder.flush(events);
    return events;
}

// Writes events as text, so that a failed comparison can be read: Up gives "[0,72,0]" and a quit
// gives "[quit]", whatever its key fields hold.
std::string describe(const std::vector<InputEvent>& events) {
    std::string text;
    for (const InputEvent& event : events) {
        if (event.quit) {
            text += "[quit]";
        } else {
            text += "[" + std::to_string(event.key.charCode) + "," +
                    std::to_string(event.key.scanCode) + "," + std::to_string(event.key.modifiers) +
                    "]";
        }
    }
    return text;
}

// The bytes are a std::string because a case may contain a zero byte; such a case must give its
// length, or the literal ends at the zero.
struct Case {
    const char* what;
    std::string bytes;
    std::vector<InputEvent> expected;
};

// Goes on after a failure, so one run reports every wrong case in the table by its name.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(describe(decodeAll(c.bytes)), describe(c.expected)) << c.what;
    }
}

TEST(KeyDecoderTest, CharactersAndControlKeys) {
    expectCases({
        {"small letter", "a", {key('a', 30)}},
        {"capital letter", "T", {key('T', 20)}},
        {"digit", "1", {key('1', 2)}},
        {"blank", " ", {key(' ', 57)}},
        {"punctuation", ".", {key('.', 0)}},
        {"Enter as CR", "\r", {key(13, 28)}},
        {"Enter as LF", "\n", {key(13, 28)}},
        {"Backspace as DEL", "\x7f", {key(8, 14)}},
        {"Backspace as BS", "\b", {key(8, 14)}},
        {"Tab", "\t", {key(9, 15)}},
        {"Ctrl+A", "\x01", {key(1, 30, ModCtrl)}},
        {"Ctrl+Z", "\x1a", {key(26, 44, ModCtrl)}},
        {"Ctrl+C quits", "\x03", {kQuit}},
        {"Ctrl+@ and Ctrl+\\ type nothing", std::string("\0\x1c", 2), {}},
        {"lone Esc", "\x1b", {kEsc}},
        {"Esc Esc", "\x1b\x1b", {kEsc, kEsc}},
        {"Esc before a control key", "\x1b\r", {kEsc, key(13, 28)}},
        {"Alt+letter", "\x1bx", {key(0, 45, ModAlt)}},
        {"a run of keys",
         "ab\x1b[Ac\r",
         {key('a', 30), key('b', 48), key(0, 72), key('c', 46), key(13, 28)}},
    });
}

// The character codes are those of code page 437, where e acute is 130. The smiley is code 1 with
// no scan code and no modifier, which keeps it apart from Ctrl+A. Bytes that form no valid
// character give no key and do not swallow the letter after them.
TEST(KeyDecoderTest, Utf8CharactersBecomePcCodes) {
    expectCases({
        {"e acute", "\xc3\xa9", {key(130, 0)}},
        {"u umlaut", "\xc3\xbc", {key(129, 0)}},
        {"smiley", "\xe2\x98\xba", {key(1, 0)}},
        {"box corner", "\xe2\x94\x8c", {key(218, 0)}},
        {"no PC code: dropped", "\xe2\x82\xac", {}},
        {"stray continuation byte dropped",
         "\x80"
         "a",
         {key('a', 30)}},
        {"over-long form dropped", "\xc1\x81", {}},
        {"cut short at the end: dropped", "\xc3", {}},
    });
}

TEST(KeyDecoderTest, WithoutUtf8EachByteIsALatin1Character) {
    KeyDecoder decoder({}, false);
    // The literal is split because a hex escape takes every hex digit that follows, and 'a' is
    // one.
    decoder.feed(
        "\xe9\xfc"
        "a");
    std::vector<InputEvent> events;
    // No flush is needed: without UTF-8 each of these bytes is complete by itself.
    decoder.decode(events);
    EXPECT_EQ(describe(events), describe({key(130, 0), key(129, 0), key('a', 30)}));
}

// The number after the semicolon is 1 plus the modifier bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 5
// is Ctrl and 9 is Meta. Ctrl and Alt change the scan code as well as the modifiers, Left going
// from 75 to 115 or 155, while Shift leaves it at 75.
TEST(KeyDecoderTest, CursorBlock) {
    expectCases({
        {"Up", "\x1b[A", {key(0, 72)}},
        {"Down", "\x1b[B", {key(0, 80)}},
        {"Right", "\x1b[C", {key(0, 77)}},
        {"Left", "\x1b[D", {key(0, 75)}},
        {"Up, application mode", "\x1bOA", {key(0, 72)}},
        {"Home", "\x1b[H", {key(0, 71)}},
        {"End", "\x1b[F", {key(0, 79)}},
        {"Home, VT form", "\x1b[1~", {key(0, 71)}},
        {"End, VT form", "\x1b[4~", {key(0, 79)}},
        {"Home, rxvt form", "\x1b[7~", {key(0, 71)}},
        {"Insert", "\x1b[2~", {key(0, 82)}},
        {"Delete", "\x1b[3~", {key(0, 83)}},
        {"PgUp", "\x1b[5~", {key(0, 73)}},
        {"PgDn", "\x1b[6~", {key(0, 81)}},
        {"Shift+Right keeps its code", "\x1b[1;2C", {key(0, 77, ModShift)}},
        {"Ctrl+Left", "\x1b[1;5D", {key(0, 115, ModCtrl)}},
        {"Ctrl+Right", "\x1b[1;5C", {key(0, 116, ModCtrl)}},
        {"Ctrl+Up", "\x1b[1;5A", {key(0, 141, ModCtrl)}},
        {"Alt+Down", "\x1b[1;3B", {key(0, 160, ModAlt)}},
        {"Ctrl+Home", "\x1b[1;5H", {key(0, 119, ModCtrl)}},
        {"Ctrl+Delete", "\x1b[3;5~", {key(0, 147, ModCtrl)}},
        {"Alt+PgDn", "\x1b[6;3~", {key(0, 161, ModAlt)}},
        {"Meta counts as Alt", "\x1b[1;9A", {key(0, 152, ModAlt)}},
        {"Alt by an Esc in front", "\x1b\x1b[D", {key(0, 155, ModAlt)}},
        {"Shift+Tab", "\x1b[Z", {key(0, 15, ModShift)}},
    });
}

// F1 to F10 have four runs of ten scan codes: from 59 plain, 84 with Shift, 94 with Ctrl and 104
// with Alt. F10 is therefore 68, 93, 103 or 113. F11 and F12 lie outside these runs, in pairs from
// 133. With several modifiers Alt picks the run before Ctrl, and Ctrl before Shift, but the
// modifiers field still keeps them all.
TEST(KeyDecoderTest, FunctionKeysInEveryForm) {
    expectCases({
        {"F1, SS3", "\x1bOP", {key(0, 59)}},
        {"F4, SS3", "\x1bOS", {key(0, 62)}},
        {"F1, VT", "\x1b[11~", {key(0, 59)}},
        {"F1, Linux console", "\x1b[[A", {key(0, 59)}},
        {"F5, Linux console", "\x1b[[E", {key(0, 63)}},
        {"F5", "\x1b[15~", {key(0, 63)}},
        {"F6", "\x1b[17~", {key(0, 64)}},
        {"F10", "\x1b[21~", {key(0, 68)}},
        {"F11", "\x1b[23~", {key(0, 133)}},
        {"F12", "\x1b[24~", {key(0, 134)}},
        {"Shift+F1", "\x1b[1;2P", {key(0, 84, ModShift)}},
        {"Ctrl+F1", "\x1b[1;5P", {key(0, 94, ModCtrl)}},
        {"Alt+F1", "\x1b[1;3P", {key(0, 104, ModAlt)}},
        {"Shift+F1, modifier inside SS3", "\x1bO2P", {key(0, 84, ModShift)}},
        {"Shift+F10", "\x1b[21;2~", {key(0, 93, ModShift)}},
        {"Ctrl+F10", "\x1b[21;5~", {key(0, 103, ModCtrl)}},
        {"Alt+F10", "\x1b[21;3~", {key(0, 113, ModAlt)}},
        {"Ctrl+Shift+F10: Ctrl wins", "\x1b[21;6~", {key(0, 103, ModCtrl | ModShift)}},
        {"Ctrl+Alt+F10: Alt wins", "\x1b[21;7~", {key(0, 113, ModCtrl | ModAlt)}},
        {"Shift+F10, rxvt", "\x1b[21$", {key(0, 93, ModShift)}},
        {"Ctrl+F10, rxvt", "\x1b[21^", {key(0, 103, ModCtrl)}},
        {"Alt+F10, Esc in front", "\x1b\x1b[21~", {key(0, 113, ModAlt)}},
        {"Shift+F11", "\x1b[23;2~", {key(0, 135, ModShift)}},
        {"Shift+F12", "\x1b[24;2~", {key(0, 136, ModShift)}},
        {"Ctrl+F11", "\x1b[23;5~", {key(0, 137, ModCtrl)}},
        {"Ctrl+F12", "\x1b[24;5~", {key(0, 138, ModCtrl)}},
        {"Alt+F11", "\x1b[23;3~", {key(0, 139, ModAlt)}},
        {"Alt+F12", "\x1b[24;3~", {key(0, 140, ModAlt)}},
    });
}

// Scan codes differ between these forms, so the test asks isF10 instead of comparing with one
// code. The list has the modifier numbers 2 to 8, the rxvt endings and Alt sent as an Esc in
// front.
TEST(KeyDecoderTest, EveryF10FormIsTheHotkey) {
    for (const char* bytes :
         {"\x1b[21~", "\x1b[21;2~", "\x1b[21;3~", "\x1b[21;4~", "\x1b[21;5~", "\x1b[21;6~",
          "\x1b[21;7~", "\x1b[21;8~", "\x1b[21$", "\x1b[21^", "\x1b[21@", "\x1b\x1b[21~"}) {
        const auto events = decodeAll(bytes);
        // Must stop the test on a wrong count, because events[0] is read next. The message starts
        // at bytes + 1 to leave out the Esc, which a terminal would act on.
        ASSERT_EQ(events.size(), 1u) << bytes + 1;
        EXPECT_TRUE(isF10(events[0].key)) << bytes + 1 << " -> " << describe(events);
    }
}

// The 'x' behind some sequences shows where dropping ends: the final byte goes with the sequence,
// and the next byte is a key again.
TEST(KeyDecoderTest, SequencesOfNoKeyAreDropped) {
    expectCases({
        {"unknown number", "\x1b[99~x", {key('x', 45)}},
        {"private report", "\x1b[?1;2cx", {key('x', 45)}},
        {"keypad centre", "\x1b[E", {}},
        {"Linux console, unknown", "\x1b[[Z", {}},
        {"intermediate byte", "\x1b[1 q", {}},
    });
}

TEST(KeyDecoderTest, TheTerminalsOwnSequencesComeFirst) {
    const std::vector<KeySequence> linuxLike = {
        {"\x1b[25~", PcKey::F1, ModShift},
        {"\x1b[34~", PcKey::F8, ModShift},
    };
    // Shift+F1 is 84, the first of the Shift run, so Shift+F8 is 84 + 7 = 91.
    EXPECT_EQ(describe(decodeAll("\x1b[25~", linuxLike)), describe({key(0, 84, ModShift)}));
    EXPECT_EQ(describe(decodeAll("\x1b[34~", linuxLike)), describe({key(0, 91, ModShift)}));
    // The forms every terminal shares still work beside them.
    EXPECT_EQ(describe(decodeAll("\x1b[21~", linuxLike)), describe({key(0, 68)}));
    // Alt by an Esc in front applies to them too.
    EXPECT_EQ(describe(decodeAll("\x1b\x1b[25~", linuxLike)),
              describe({key(0, 104, ModShift | ModAlt)}));
}

// Unlike decodeAll, this never flushes, so the key has to come from decode alone once the last
// part is in.
TEST(KeyDecoderTest, ASequenceSplitAcrossReadsWaitsForItsRest) {
    struct Split {
        const char* what;
        std::vector<std::string> parts;
        std::vector<InputEvent> expected;
    };
    const std::vector<Split> splits = {
        {"Esc, then the rest of Up", {"\x1b", "[A"}, {key(0, 72)}},
        {"F10 in three pieces", {"\x1b[", "2", "1~"}, {key(0, 68)}},
        {"Ctrl+F10 cut in its parameters", {"\x1b[21;", "5~"}, {key(0, 103, ModCtrl)}},
        {"SS3 cut after O", {"\x1bO", "P"}, {key(0, 59)}},
        {"UTF-8 cut in two", {"\xc3", "\xa9"}, {key(130, 0)}},
        {"Alt by an Esc in front, cut", {"\x1b", "\x1b", "[21~"}, {key(0, 113, ModAlt)}},
    };
    for (const Split& split : splits) {
        KeyDecoder decoder;
        std::vector<InputEvent> events;
        for (std::size_t k = 0; k < split.parts.size(); ++k) {
            decoder.feed(split.parts[k]);
            decoder.decode(events);
            // After each part but the last there must be no key yet and something pending. Giving
            // out Esc too early would turn the rest of the sequence into typed letters.
            if (k + 1 < split.parts.size()) {
                EXPECT_TRUE(events.empty()) << split.what << ", after part " << k;
                EXPECT_TRUE(decoder.pending()) << split.what << ", after part " << k;
            }
        }
        EXPECT_FALSE(decoder.pending()) << split.what;
        EXPECT_EQ(describe(events), describe(split.expected)) << split.what;
    }
}

// Here flush has to decide. A cut CSI falls apart into Esc and the characters typed after it,
// while Esc and O become Alt+O, since that pair is also a complete key.
TEST(KeyDecoderTest, NothingMoreComingMakesACutSequenceKeysOfItsOwn) {
    expectCases({
        {"Esc and [", "\x1b[", {kEsc, key('[', 0)}},
        {"Esc and a cut CSI", "\x1b[2", {kEsc, key('[', 0), key('2', 3)}},
        {"Alt+O", "\x1bO", {key(0, 24, ModAlt)}},
    });
}

std::size_t countOf(const std::vector<InputEvent>& events, const InputEvent& event) {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

// Floods and over-long sequences, as a paste, a stuck key or a hostile client sends them, each
// decoded at once, in pieces of a read's size and byte by byte: the same keys every way, and
// never more than the start of one sequence waiting.
TEST(KeyDecoderTest, FloodsAndOverlongSequencesDecodeTheSameHoweverTheyArrive) {
    // This is 2 + 40 + 1 = 43 bytes; the cases count on that being more than kMaxSequenceLength.
    const std::string overlongCsi = "\x1b[" + std::string(40, '1') + "~";
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<InputEvent> expected;  // empty: checked by `check` instead
        // An empty function tests as false, and the case then falls back to `expected`. Cases with
        // thousands of keys use this to count them instead of listing them.
        std::function<void(const std::vector<InputEvent>&)> check;
    };
    // The exact-length case adds up to the limit: 2 bytes for Esc and [, kMaxSequenceLength - 5
    // zeros, and 3 for "21~". Leading zeros do not change the number, so it is still F10.
    const Case cases[] = {
        {"1,000,000 Esc bytes",
         std::string(1'000'000, '\x1b'),
         {},
         [](const std::vector<InputEvent>& events) {
             EXPECT_EQ(events.size(), 1'000'000u);
             EXPECT_EQ(countOf(events, kEsc), 1'000'000u);
         }},
        {"a run of Esc, then Up: Alt+Up at its end",
         std::string(5000, '\x1b') + "[A",
         {},
         [](const std::vector<InputEvent>& events) {
             // Of the 5000 Esc bytes the last starts "[A" and the one before it means Alt, which
             // leaves 4998 plain Esc keys and one Alt+Up.
             ASSERT_EQ(events.size(), 4999u);
             EXPECT_EQ(countOf(events, kEsc), 4998u);
             EXPECT_EQ(events.back(), key(0, 152, ModAlt));
         }},
        {"an over-long sequence is dropped whole", overlongCsi + "x", {key('x', 45)}, {}},
        {"one behind Alt's Esc too", "\x1b" + overlongCsi + "x", {key('x', 45)}, {}},
        {"over-long among intermediate bytes",
         "\x1b[1" + std::string(40, ' ') + "qx",
         {key('x', 45)},
         {}},
        {"cut off by a byte of no sequence, which counts",
         "\x1b[" + std::string(40, '2') + "\x01",
         {key(1, 30, ModCtrl)},
         {}},
        {"cut off by Esc, which starts the next key",
         "\x1b[" + std::string(40, '2') + "\x1b[A",
         {key(0, 72)},
         {}},
        {"a sequence of exactly the longest length still counts",
         "\x1b[" + std::string(kMaxSequenceLength - 5, '0') + "21~",
         {key(0, 68)},
         {}},
        {"a long paste of text",
         std::string(200'000, 'a'),
         {},
         [](const std::vector<InputEvent>& events) {
             EXPECT_EQ(countOf(events, key('a', 30)), 200'000u);
         }},
    };
    for (const Case& c : cases) {
        // Piece 0 stands for no cuts at all, 256 for a read's size and 1 for byte by byte.
        for (std::size_t piece : {std::size_t{0}, std::size_t{256}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            std::vector<std::size_t> cuts;
            // A piece of 0 must not reach the loop, which would never advance. The size limit
            // leaves the stream of a million Esc bytes uncut in all three rounds.
            if (piece > 0 && c.bytes.size() < 300'000) {
                for (std::size_t at = piece; at < c.bytes.size(); at += piece) {
                    cuts.push_back(at);
                }
            }
            const auto outcome = testing::decodeWholeAndInPieces(c.bytes, cuts, {}, true);
            EXPECT_LE(outcome.mostPending, kMaxSequenceLength);
            EXPECT_TRUE(outcome.pieces == outcome.whole);
            if (c.check) {
                c.check(outcome.whole);
            } else {
                EXPECT_EQ(describe(outcome.whole), describe(c.expected));
            }
        }
    }
}

// Random streams made of the bytes sequences are made of, cut at random places: whole and in
// pieces they give the same keys, with and without sequences of the terminal's own.
TEST(KeyDecoderTest, RandomStreamsGiveTheSameKeysWholeAndInPieces) {
    // A byte listed more than once is drawn more often, so Esc and [ come up enough to form
    // sequences. The last line adds whole UTF-8 characters' bytes and some that are not valid
    // alone.
    static constexpr char kAlphabet[] =
        "\x1b\x1b\x1b[[O0125;~~$^@ABCDPqZ \x01\x03\r\x7f"
        "\xc3\xa9\xe2\x98\xba\x80\xf0\xff";
    // The fixed seed repeats the same streams on each run with the same standard library, so a
    // reported trial number can be run again.
    std::mt19937 random(20261222);
    const std::vector<KeySequence> described = testing::describedSequences();
    for (int trial = 0; trial < 3000; ++trial) {
        // At least 1, because the insertion below takes a remainder by bytes.size().
        std::uniform_int_distribution<std::size_t> length(1, 120);
        // Both bounds are inclusive and sizeof counts the closing zero, so the last real byte is
        // at sizeof - 2.
        std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
        std::string bytes(length(random), '\0');
        for (char& b : bytes) {
            b = kAlphabet[pick(random)];
        }
        // Random bytes would hardly ever make an over-long sequence, so every tenth trial gets one
        // of 35 to 54 digits. It has no final byte of its own; the bytes that happen to follow
        // decide how it ends.
        if (trial % 10 == 0) {
            bytes.insert(random() % bytes.size(), "\x1b[" + std::string(35 + random() % 20, '3'));
        }
        std::vector<std::size_t> cuts;
        // Cuts after about one byte in three. Going upwards gives the ascending order that
        // decodeWholeAndInPieces needs.
        for (std::size_t at = 1; at < bytes.size(); ++at) {
            if (random() % 3 == 0) {
                cuts.push_back(at);
            }
        }
        // Trials go round in fours: 0 and 2 use UTF-8 alone, 1 adds the described sequences, and 3
        // has those with UTF-8 off.
        const bool utf8 = trial % 4 != 3;
        const auto& extra = trial % 2 ? described : std::vector<KeySequence>{};
        const auto outcome = testing::decodeWholeAndInPieces(bytes, cuts, extra, utf8);
        ASSERT_EQ(describe(outcome.pieces), describe(outcome.whole)) << "trial " << trial;
        ASSERT_LE(outcome.mostPending, kMaxSequenceLength) << "trial " << trial;
    }
}

TEST(KeyDecoderTest, APauseEndsTheSkippingOfAnOverlongSequence) {
    // The rest of an over-long sequence is skipped up to its final byte; a letter typed after a
    // pause is a key, not that final byte.
    KeyDecoder decoder;
    std::vector<InputEvent> events;
    decoder.feed("\x1b[" + std::string(40, '1'));
    // Nothing comes out yet, but the decoder still counts as pending, since it is waiting for the
    // final byte.
    decoder.decode(events);
    EXPECT_TRUE(decoder.pending()) << "the terminal must call flush() after its pause";
    // Unlike a short cut sequence, the skipped digits do not turn into keys: the list checked at
    // the end holds only the 'a'.
    decoder.flush(events);
    EXPECT_FALSE(decoder.pending());
    // 'a' lies in the range of final bytes, so it would vanish if the skipping had gone on past
    // the flush.
    decoder.feed("a");
    decoder.decode(events);
    EXPECT_EQ(describe(events), describe({key('a', 30)}));
}

}  // namespace
}  // namespace talmiro
