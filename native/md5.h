#pragma once
// MD5 message digests (RFC 1321), computed incrementally.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The state of one digest computation.
struct Md5 {
    bool finalized = false;
    std::array<uint8_t, 64> buffer{};
    std::array<uint32_t, 2> bitCount{};  // message length in bits, low word first
    std::array<uint32_t, 4> chain{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    std::array<uint8_t, 16> digest{};
};

// Adds bytes to the message; may be called any number of times before Md5Finalize.
void Md5Update(Md5& md5, std::string_view bytes);

// Appends the padding and the bit length and fixes the digest.
void Md5Finalize(Md5& md5);

// The digest as 32 lower-case hex digits; empty while the state is not finalized.
std::string Md5HexDigest(const Md5& md5);

// The digest of one text, as Md5HexDigest writes it.
std::string Md5Hex(std::string_view bytes);
