// The decoder's promise over any byte stream, shared by the random test and the fuzz target:
// the same keys whether the stream comes whole or in pieces, and never more than the start of
// one sequence left waiting between reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace talmiro::testing {

// The sequences of a terminal description that adds keys of its own (the Linux console's
// Shift forms, a key sent as ESC ESC, one that is the start of another), for decoders that must
// also wait for these.
inline std::vector<KeySequence> describedSequences() {
    return {
        {"\x1b[25~", PcKey::F1, ModShift},
        {"\x1b[34~", PcKey::F8, ModShift},
        {"\x1bOq", PcKey::End, 0},
        {"\x1bOqq", PcKey::Home, 0},
    };
}

struct PiecesOutcome {
    std::vector<InputEvent> whole;
    std::vector<InputEvent> pieces;
    std::size_t mostPending = 0;  // the most bytes left waiting after a decode of a piece
};

// Decodes `bytes` at once, and again cut after each offset in `cuts` (ascending).
inline PiecesOutcome decodeWholeAndInPieces(std::string_view bytes,
                                            const std::vector<std::size_t>& cuts,
                                            const std::vector<KeySequence>& extra, bool utf8) {
    PiecesOutcome outcome;
    KeyDecoder whole(extra, utf8);
    whole.feed(bytes);
    whole.decode(outcome.whole);
    outcome.mostPending = whole.pendingBytes();
    whole.flush(outcome.whole);

    KeyDecoder pieces(extra, utf8);
    std::size_t from = 0;
    auto feedUpTo = [&](std::size_t to) {
        pieces.feed(bytes.substr(from, to - from));
        pieces.decode(outcome.pieces);
        outcome.mostPending = std::max(outcome.mostPending, pieces.pendingBytes());
        from = to;
    };
    for (std::size_t cut : cuts) {
        if (cut > from && cut < bytes.size()) {
            feedUpTo(cut);
        }
    }
    feedUpTo(bytes.size());
    pieces.flush(outcome.pieces);
    return outcome;
}

}  // namespace talmiro::testing
