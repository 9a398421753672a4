// libFuzzer target for the terminal's key decoder: any byte stream, cut into pieces where the
// input says, must decode to the same keys as the whole stream, and never leave more than one
// sequence's worth of bytes waiting. Built with Clang only (scripts/fuzz.sh).
//
// Input: one byte of settings (bit 0: no UTF-8, bit 1: with the terminal's own sequences), one
// byte that sets how often the stream is cut, then the stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "decoding_in_pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talmiro;
    if (size < 2) {
        return 0;
    }
    const bool utf8 = !(data[0] & 1);
    static const std::vector<KeySequence> described = testing::describedSequences();
    const std::vector<KeySequence> none;
    const auto& extra = (data[0] & 2) ? described : none;
    const unsigned every = data[1] % 16 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    // Cuts where the stream's own bytes say, so that the fuzzer steers them too.
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1; at < bytes.size(); ++at) {
        if (static_cast<unsigned char>(bytes[at - 1]) % every == 0) {
            cuts.push_back(at);
        }
    }
    const testing::PiecesOutcome outcome =
        testing::decodeWholeAndInPieces(bytes, cuts, extra, utf8);
    if (!(outcome.pieces == outcome.whole)) {
        std::fprintf(stderr, "whole and in pieces differ: %zu and %zu keys\n", outcome.whole.size(),
                     outcome.pieces.size());
        std::abort();
    }
    if (outcome.mostPending > kMaxSequenceLength) {
        std::fprintf(stderr, "%zu bytes left waiting\n", outcome.mostPending);
        std::abort();
    }
    return 0;
}
