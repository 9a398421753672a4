/*
 * Computes the SHA-256 digest of a byte string and returns it as prefixed hexadecimal text. The
 * Sha256 class cuts the input into 64-byte blocks, keeps an incomplete one between calls, and pads
 * the last one in finish. Its run method hands blocks either to portable code or to the
 * processor's SHA instructions. Both take and leave the eight state words in the same order, so
 * the choice changes the speed and not the digest.
 */
#include "records/sha256.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
// Defined only where cpuid.h, the intrinsics and the target attribute are available; other builds
// contain portableBlocks alone.
#define TALMIRO_SHA_INSTRUCTIONS 1
#endif

namespace talmiro {

namespace {

// Written here rather than taken from a library: the native program and the page built with
// emscripten must give the same digest of the same bytes, no one library serves both, and the
// page cannot lean on the browser's crypto API, which is absent on the plain-HTTP pages a
// classroom server serves.

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

using State = std::array<std::uint32_t, 8>;

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Reads blocks * 64 bytes from data, which needs no alignment, and carries the state from block to
// block.
void portableBlocks(State& state, const std::uint8_t* data, std::size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        std::array<std::uint32_t, 64> w;
        for (std::size_t i = 0; i < 16; ++i) {
            // Words are big-endian whatever the machine: bytes 61 62 63 80 (hex) become
            // 0x61626380. Each byte is widened first, so that the shift by 24 is done unsigned.
            w[i] = (std::uint32_t{data[4 * i]} << 24) | (std::uint32_t{data[4 * i + 1]} << 16) |
                   (std::uint32_t{data[4 * i + 2]} << 8) | std::uint32_t{data[4 * i + 3]};
        }
        // Each further word depends on four earlier ones: w[16] on w[0], w[1], w[9] and w[14]. The
        // sums are meant to wrap at 32 bits.
        for (std::size_t i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // The eight working variables as locals, so that they stay in registers.
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (std::size_t i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            // Takes the bit of f where e has a 1 and the bit of g where it has a 0.
            const std::uint32_t choice = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + choice + kRound[i] + w[i];
            const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + majority;
            // The order matters: each variable takes its neighbour's value before that neighbour
            // is overwritten, and e needs the old d.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added to the state it started from, not put in its place.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef TALMIRO_SHA_INSTRUCTIONS

// The processor's SHA extensions (with SSSE3 and SSE4.1 for the shuffles around them), asked
// of the processor once: a report hashes every score file of a folder to find its record, and
// these do a block in a tenth of the time.
bool hasShaInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
        return false;
    }
    const bool ssse3 = (c & bit_SSSE3) != 0;
    const bool sse41 = (c & bit_SSE4_1) != 0;
    // This call overwrites the registers of leaf 1, so the SSSE3 and SSE4.1 bits were taken out
    // before it.
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
        return false;
    }
    return ssse3 && sse41 && (b & bit_SHA) != 0;
}

// The rounds four at a time, the state held as the instructions want it: ABEF and CDGH.
__attribute__((target("sha,ssse3,sse4.1"))) void shaInstructionBlocks(State& state,
                                                                      const std::uint8_t* data,
                                                                      std::size_t blocks) {
    // Reverses the bytes within each 32-bit word, the vector form of the big-endian load in
    // portableBlocks.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // The variable names list the lanes from highest to lowest. The load puts state[0] in the
    // lowest lane, hence dcba; two shuffles and two merges regroup the words into abef and cdgh.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i message[4];  // the last four groups of four words of the schedule
        for (std::size_t group = 0; group < 16; ++group) {
            __m128i& words = message[group % 4];
            if (group < 4) {
                words = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)),
                    byteOrder);
            } else {
                // The array is a ring: before it is overwritten, words still holds the group four
                // back, and older, old and last are three, two and one back. For group 4 these are
                // w[0..3], w[4..7], w[8..11] and w[12..15], and the alignr picks w[9..12], the
                // terms portableBlocks reads as w[i - 7].
                const __m128i& older = message[(group + 1) % 4];
                const __m128i& old = message[(group + 2) % 4];
                const __m128i& last = message[(group + 3) % 4];
                words = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(words, older),
                                                           _mm_alignr_epi8(last, old, 4)),
                                             last);
            }
            __m128i rounds = _mm_add_epi32(
                words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * group])));
            // One instruction does two rounds with the low two lanes of rounds and returns the new
            // ABEF, while the old ABEF becomes the new CDGH. The variables therefore swap roles
            // here, and the second call swaps them back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, rounds);
            // Brings the upper two lanes down for the other two rounds.
            rounds = _mm_shuffle_epi32(rounds, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, rounds);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the regrouping, so that state is again a to h in array order.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

#endif

// Takes any number of add calls and then a single finish, which pads block_ and changes the state,
// so the object cannot be continued afterwards.
class Sha256 {
public:
    explicit Sha256(bool portableOnly) {
#ifdef TALMIRO_SHA_INSTRUCTIONS
        // A function-local static, so the processor is asked once for all objects; portableOnly is
        // applied per object.
        static const bool hardware = hasShaInstructions();
        hardware_ = hardware && !portableOnly;
#else
        (void)portableOnly;
#endif
    }

    void add(std::string_view bytes) {
        length_ += bytes.size();
        // Tops up a waiting block first. With 60 bytes waiting and 10 added, 4 complete the block
        // and the other 6 wait in it afterwards.
        if (filled_ > 0) {
            const std::size_t take = std::min(bytes.size(), block_.size() - filled_);
            std::memcpy(block_.data() + filled_, bytes.data(), take);
            filled_ += take;
            bytes.remove_prefix(take);
            if (filled_ < block_.size()) {
                return;
            }
            run(block_.data(), 1);
            filled_ = 0;
        }
        // Whole blocks straight from the bytes; only the last part waits in the block.
        const std::size_t whole = bytes.size() / block_.size();
        run(reinterpret_cast<const std::uint8_t*>(bytes.data()), whole);
        bytes.remove_prefix(whole * block_.size());
        std::memcpy(block_.data(), bytes.data(), bytes.size());
        filled_ = bytes.size();
    }

    std::array<std::uint8_t, 32> finish() {
        // Counts the message only; the padding below does not touch length_.
        const std::uint64_t bits = length_ * 8;
        // There is always room for this byte, because add leaves at most 63 waiting.
        block_[filled_++] = 0x80;
        // The last 8 bytes are for the length. With 55 bytes waiting the marker makes 56 and one
        // block is enough; with 56 it makes 57, and the length moves to a block of its own.
        if (filled_ > 56) {
            std::fill(block_.begin() + static_cast<std::ptrdiff_t>(filled_), block_.end(), 0);
            run(block_.data(), 1);
            filled_ = 0;
        }
        std::fill(block_.begin() + static_cast<std::ptrdiff_t>(filled_), block_.begin() + 56, 0);
        for (std::size_t i = 0; i < 8; ++i) {
            // Highest byte first: a 3-byte message has 24 bits, so block_[63] is 0x18 and the
            // seven before it are 0.
            block_[56 + i] = static_cast<std::uint8_t>(bits >> (8 * (7 - i)));
        }
        run(block_.data(), 1);
        std::array<std::uint8_t, 32> digest{};
        for (std::size_t i = 0; i < 8; ++i) {
            for (std::size_t j = 0; j < 4; ++j) {
                digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
            }
        }
        return digest;
    }

private:
    void run(const std::uint8_t* data, std::size_t blocks) {
        if (blocks == 0) {
            return;
        }
#ifdef TALMIRO_SHA_INSTRUCTIONS
        if (hardware_) {
            shaInstructionBlocks(state_, data, blocks);
            return;
        }
#endif
        portableBlocks(state_, data, blocks);
    }

    // The starting state fixed by the SHA-256 standard; run updates it in place.
    State state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> block_{};
    // Bytes waiting in block_, 0 to 63 between calls; what lies beyond them is stale.
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;
    bool hardware_ = false;
};

std::string digestText(std::string_view bytes, bool portableOnly) {
    Sha256 hash(portableOnly);
    hash.add(bytes);
    const std::array<std::uint8_t, 32> digest = hash.finish();
    static constexpr std::string_view digits = "0123456789abcdef";
    // The result is 71 characters long: the prefix of 7 and two lower-case digits for each of 32
    // bytes.
    std::string text("sha256:");
    for (const std::uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

}  // namespace

std::string sha256Digest(std::string_view bytes) {
    return digestText(bytes, false);
}

// Keeps to portableBlocks even where the instructions exist, so both paths can be compared on one
// machine.
std::string sha256DigestPortable(std::string_view bytes) {
    return digestText(bytes, true);
}

}  // namespace talmiro
