// Byte-string codecs: URL escaping, repeating-key XOR, MD5 and Base64.
// Every one works on bytes and always answers a STRING.

#include <cstdint>
#include <string>
#include <string_view>

#include "interpreter/make_value.h"
#include "interpreter/value.h"
#include "native/md5.h"
#include "native/native_functions.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

constexpr std::string_view Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes copied unchanged by UrlEscape: ".", "/", digits and ASCII letters.
bool KeptByUrlEscape(unsigned char byte) {
    return byte == '.' || byte == '/' || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

// The value of a hexadecimal digit, or -1.
int HexValue(unsigned char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// The index of a Base64 character, or -1 for any other byte.
int Base64Index(unsigned char character) {
    if (character >= 'A' && character <= 'Z') return character - 'A';
    if (character >= 'a' && character <= 'z') return character - 'a' + 26;
    if (character >= '0' && character <= '9') return character - '0' + 52;
    if (character == '+') return 62;
    if (character == '/') return 63;
    return -1;
}

std::string UrlEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (KeptByUrlEscape(byte)) {
            escaped.push_back(c);
        } else {
            escaped.push_back('%');
            escaped.push_back(HexDigits[byte >> 4]);
            escaped.push_back(HexDigits[byte & 15]);
        }
    }
    return escaped;
}

// A "%" always takes the next two bytes and yields one byte, even when they
// are no hex digits or are missing: a non-digit high half counts as 0xF0 and
// a non-digit low half as 0xFF, summed modulo 256.
std::string UrlUnescape(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        const int high = i + 1 < text.size() ? HexValue(static_cast<unsigned char>(text[i + 1])) : -1;
        const int low = i + 2 < text.size() ? HexValue(static_cast<unsigned char>(text[i + 2])) : -1;
        const unsigned sum = (high >= 0 ? 16u * high : 0xF0u) + (low >= 0 ? unsigned(low) : 0xFFu);
        decoded.push_back(static_cast<char>(sum & 0xFF));
        i += 2;
    }
    return decoded;
}

std::string Base64Encode(const char* bytes, size_t length) {
    std::string encoded;
    encoded.reserve((length + 2) / 3 * 4);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t group = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
        encoded.push_back(Base64Alphabet[group >> 18]);
        encoded.push_back(Base64Alphabet[(group >> 12) & 63]);
        encoded.push_back(Base64Alphabet[(group >> 6) & 63]);
        encoded.push_back(Base64Alphabet[group & 63]);
    }
    if (const size_t rest = length - i; rest > 0) {
        const uint32_t group = uint32_t{data[i]} << 16 | (rest == 2 ? uint32_t{data[i + 1]} << 8 : 0);
        encoded.push_back(Base64Alphabet[group >> 18]);
        encoded.push_back(Base64Alphabet[(group >> 12) & 63]);
        encoded.push_back(rest == 2 ? Base64Alphabet[(group >> 6) & 63] : '=');
        encoded.push_back('=');
    }
    return encoded;
}

// Decodes up to the first "=" or byte outside the alphabet; a final group of
// two or three characters gives one or two bytes, a single one nothing.
std::string Base64Decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int filled = 0;
    for (const char c : text) {
        const int index = Base64Index(static_cast<unsigned char>(c));
        if (index < 0) break;
        group = group << 6 | static_cast<uint32_t>(index);
        if (++filled == 4) {
            decoded.push_back(static_cast<char>(group >> 16));
            decoded.push_back(static_cast<char>(group >> 8));
            decoded.push_back(static_cast<char>(group));
            group = 0;
            filled = 0;
        }
    }
    if (filled >= 2) {
        group <<= 6 * (4 - filled);
        decoded.push_back(static_cast<char>(group >> 16));
        if (filled == 3) decoded.push_back(static_cast<char>(group >> 8));
    }
    return decoded;
}

// Repeating-key XOR; an empty data or key leaves the data as it is.
std::string Encrypt(std::string data, std::string_view key) {
    if (key.empty()) return data;
    for (size_t i = 0, k = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(data[i] ^ key[k]);
        if (++k == key.size()) k = 0;
    }
    return data;
}

}  // namespace

// The dispatcher has matched the name and the count; the arguments' text
// fields are used whatever their types.
bool CallCodecFunction(std::vector<Value>& arguments, Value& result) {
    const std::string_view name = arguments[0].text();
    const std::string& text = arguments[1].text();

    if (name == "url_escape" || name == "url_unescape") {
        if (text.empty()) return false;
        result = MakeStringValue(name == "url_escape" ? UrlEscape(text) : UrlUnescape(text));
    } else if (name == "encrypt") {
        result = MakeStringValue(Encrypt(text, arguments[2].text()));
    } else if (name == "md5") {
        result = MakeStringValue(Md5Hex(text));
    } else if (name == "base64_encode") {
        result = MakeStringValue(Base64Encode(text.data(), text.size()));
    } else if (name == "base64_decode") {
        result = MakeStringValue(Base64Decode(text));
    } else {
        return false;
    }
    return true;
}
