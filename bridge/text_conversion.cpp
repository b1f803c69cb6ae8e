/*
 * Converts between UTF-8 and UTF-16 one code point at a time. Utf8ToWide decodes each code point
 * with DecodeUtf8 and splits any above U+FFFF into a surrogate pair. WideToUtf8 joins surrogate
 * pairs back together before AppendUtf8 writes the bytes. Malformed input becomes U+FFFD instead
 * of failing.
 */
#include "bridge/text_conversion.h"

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one character at `position` and advances past it. A malformed
// sequence yields U+FFFD and consumes its longest valid prefix (at least one
// byte), the way browsers and most libraries resynchronise.
char32_t DecodeUtf8(const std::string& text, std::size_t& position) {
    const auto lead = static_cast<unsigned char>(text[position++]);
    if (lead < 0x80) return lead;

    int length;
    char32_t code;
    // Only the second byte's range is narrowed, for leads E0, ED, F0 and F4, so overlong,
    // surrogate and above-U+10FFFF forms fail there; every later byte only needs to be a
    // continuation.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        // Leads C0, C1 and F5 to FF, and any continuation byte seen as a lead, give U+FFFD after
        // consuming only that one byte.
        return ReplacementCharacter;
    }

    for (int i = 1; i < length; ++i) {
        // A sequence cut off at the end gives one U+FFFD covering the bytes read so far; for
        // example, a trailing E2 82 is consumed as two bytes.
        if (position >= text.size()) return ReplacementCharacter;
        const auto byte = static_cast<unsigned char>(text[position]);
        // The offending byte is not consumed, so the next decode starts at it: E2 41 gives U+FFFD
        // and then 'A'.
        if (i == 1 ? (byte < low || byte > high) : !IsContinuation(byte)) return ReplacementCharacter;
        code = (code << 6) | (byte & 0x3F);
        ++position;
    }
    return code;
}

// Callers only pass BMP units, U+FFFD, or values joined from a surrogate pair, so the code is
// never above U+10FFFF.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::u16string Utf8ToWide(const std::string& text) {
    std::vector<std::string> replaced;
    return Utf8ToWide(text, replaced);
}

std::u16string Utf8ToWide(const std::string& text, std::vector<std::string>& replaced) {
    std::u16string out;
    // UTF-16 never needs more units than the UTF-8 has bytes (one unit for one byte, two units for
    // four bytes), so this reserve is enough.
    out.reserve(text.size());
    replaced.clear();
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = position;
        const char32_t code = DecodeUtf8(text, position);
        if (code == ReplacementCharacter) {
            const std::string bytes = text.substr(start, position - start);
            // U+FFFD in the input is three valid bytes, not a fault; it is recorded as empty so
            // callers can tell it apart from malformed bytes.
            replaced.push_back(bytes == "\xEF\xBF\xBD" ? std::string() : bytes);
        }
        if (code < 0x10000) {
            out += static_cast<char16_t>(code);
        } else {
            // For example, U+1F600 gives an offset of 0xF600, which splits into D83D and DE00.
            const char32_t offset = code - 0x10000;
            out += static_cast<char16_t>(0xD800 | (offset >> 10));
            out += static_cast<char16_t>(0xDC00 | (offset & 0x3FF));
        }
    }
    return out;
}

std::string WideToUtf8(const std::u16string& text) {
    std::string out;
    // This is only a lower bound, since each UTF-16 unit takes one to three UTF-8 bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate followed by a low one is joined back: D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200, which is U+1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, ReplacementCharacter);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}
