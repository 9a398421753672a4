// SHA-256 (FIPS 180-4) of a file's bytes, the name a save's record and a list's copy go by.
#pragma once

#include <string>
#include <string_view>

namespace talmiro {

// "sha256:" and the 64 lowercase hex digits of the SHA-256 of `bytes`.
std::string sha256Digest(std::string_view bytes);

// The same from the portable code alone, whatever the processor offers: for the tests that
// hold the processor's own instructions to it.
std::string sha256DigestPortable(std::string_view bytes);

}  // namespace talmiro
