/*
 * Computes MD5 digests incrementally. Md5Update keeps partial 64-byte blocks in the Md5 buffer and
 * passes each full block to Transform, which folds it into the four-word chain. Md5Finalize feeds
 * the padding and the 64-bit length back through Md5Update, writes the chain into digest and sets
 * finalized. After that, later updates and finalizations do nothing. Md5HexDigest reads the digest
 * only once it is finalized, and Md5Hex runs the whole sequence for one text.
 */
#include "native/md5.h"

#include <algorithm>
#include <bit>

namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr uint32_t Shifts[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                                 14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                                 4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

constexpr uint32_t Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Runs the 64 steps of one block in four groups of sixteen, each group with its own mixing
// function and word order, then adds the result to the chain.
void Transform(std::array<uint32_t, 4>& chain, const uint8_t* block) {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        // Words are read little-endian: the bytes 01 02 03 04 give 0x04030201.
        words[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
                   uint32_t{block[4 * i + 3]} << 24;
    }
    uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t mixed;
        int word;
        if (i < 16) {
            mixed = (b & c) | (~b & d);
            word = i;
        } else if (i < 32) {
            mixed = (d & b) | (~d & c);
            // For example, step 16 takes word (81 % 16) = 1 and step 17 takes word 6.
            word = (5 * i + 1) % 16;
        } else if (i < 48) {
            mixed = b ^ c ^ d;
            word = (3 * i + 5) % 16;
        } else {
            mixed = c ^ (b | ~d);
            word = (7 * i) % 16;
        }
        // The four registers rotate: d moves to a, c to d and b to c, and only b takes in the new
        // rotated sum.
        const uint32_t rotated = std::rotl(a + mixed + Sines[i] + words[word], static_cast<int>(Shifts[i]));
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    // Adding to the chain instead of replacing it carries the state of earlier blocks into the
    // next one.
    chain[0] += a;
    chain[1] += b;
    chain[2] += c;
    chain[3] += d;
}

}  // namespace

void Md5Update(Md5& md5, std::string_view bytes) {
    if (md5.finalized || bytes.empty()) return;
    // The number of bytes already buffered comes from the bit count before it grows. For example,
    // 100 earlier bytes are 800 bits, and 800 >> 3 & 63 gives 36.
    size_t used = (md5.bitCount[0] >> 3) & 63;
    // The two halves form one 64-bit count, which wraps modulo 2^64 on overflow.
    const uint64_t bits = (uint64_t{md5.bitCount[1]} << 32 | md5.bitCount[0]) + uint64_t{bytes.size()} * 8;
    md5.bitCount[0] = static_cast<uint32_t>(bits);
    md5.bitCount[1] = static_cast<uint32_t>(bits >> 32);

    const auto* input = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t remaining = bytes.size();
    // The partial block is filled first. If it is still short of 64 bytes the call ends, so the
    // buffer never holds a full block between calls.
    if (used > 0) {
        const size_t take = remaining < 64 - used ? remaining : 64 - used;
        std::copy_n(input, take, md5.buffer.data() + used);
        input += take;
        remaining -= take;
        used += take;
        if (used < 64) return;
        Transform(md5.chain, md5.buffer.data());
    }
    // Full blocks are transformed straight from the input without being copied.
    for (; remaining >= 64; input += 64, remaining -= 64) Transform(md5.chain, input);
    // The tail of fewer than 64 bytes goes to the start of the buffer, where the next call's used
    // count expects it.
    std::copy_n(input, remaining, md5.buffer.data());
}

void Md5Finalize(Md5& md5) {
    if (md5.finalized) return;
    // The length is taken before padding, because the padding updates also raise bitCount.
    uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<uint8_t>(md5.bitCount[0] >> (8 * i));
        length[4 + i] = static_cast<uint8_t>(md5.bitCount[1] >> (8 * i));
    }
    // Pad with 0x80 and zeros up to 56 bytes modulo 64, then the length.
    const size_t used = (md5.bitCount[0] >> 3) & 63;
    // Padding is never empty and at most 64 bytes, which fits Padding. For example, 10 buffered
    // bytes take 46 bytes of padding, and 56 take 64, so the 8 length bytes end exactly on a block
    // boundary.
    const size_t padding = used < 56 ? 56 - used : 120 - used;
    static constexpr uint8_t Padding[64] = {0x80};
    Md5Update(md5, {reinterpret_cast<const char*>(Padding), padding});
    Md5Update(md5, {reinterpret_cast<const char*>(length), sizeof length});
    for (int i = 0; i < 16; ++i) md5.digest[i] = static_cast<uint8_t>(md5.chain[i / 4] >> (8 * (i % 4)));
    // This is set only after the final updates, because Md5Update ignores a finalized state.
    md5.finalized = true;
}

std::string Md5HexDigest(const Md5& md5) {
    if (!md5.finalized) return {};
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (uint8_t byte : md5.digest) {
        // High nibble first, so the byte 0x3a gives "3a".
        hex.push_back(Digits[byte >> 4]);
        hex.push_back(Digits[byte & 15]);
    }
    return hex;
}

std::string Md5Hex(std::string_view bytes) {
    Md5 md5;
    Md5Update(md5, bytes);
    Md5Finalize(md5);
    return Md5HexDigest(md5);
}
