/*
 * Drives each native codec by name through DispatchNativeFunction, whose first argument names the
 * function and whose remaining ones are its parameters. Codec wraps the one-argument calls and
 * fails the test unless a STRING comes back. Round trips over every byte value check that each
 * encoder and its decoder undo each other. The md5 tests also use the incremental Md5 functions
 * directly: Md5Update over pieces, then Md5Finalize, then Md5HexDigest, which is empty before
 * finalizing and unchanged by later updates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/make_value.h"
#include "interpreter/value.h"
#include "native/md5.h"
#include "native/native_dispatch.h"

namespace {

Value Call(std::vector<Value> arguments) {
    // The result starts as null, so a call the dispatcher turns down reads back as Null, which the
    // argument checks below rely on.
    Value result = MakeNullValue();
    DispatchNativeFunction(arguments, result, "");
    return result;
}

// The STRING a one-argument codec answers; fails the test for any other type.
std::string Codec(const char* name, const std::string& text) {
    const Value result = Call({MakeStringValue(name), MakeStringValue(text)});
    EXPECT_EQ(result.type, ValueType::String) << name << " of [" << text << "]";
    return result.text();
}

// Every byte value from 0 to 255 once, in order, including NUL and the high bytes, so the round
// trips cover all of them.
std::string AllBytes() {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte) bytes.push_back(static_cast<char>(byte));
    return bytes;
}

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(UrlCodec, EscapesAllButDotSlashDigitsAndLetters) {
    // Escapes use uppercase hex, so '-' becomes %2D; only '.', '/', digits and letters pass
    // through unchanged.
    const std::vector<TextCase> cases = {
        {"abc", "abc"},
        {" ", "%20"},
        {"\xE9", "%E9"},
        {"a-b", "a%2Db"},
        {"./09AZaz", "./09AZaz"},
        {"-_~:?=&+", "%2D%5F%7E%3A%3F%3D%26%2B"},
        {std::string("a\0b", 3), "a%00b"},
        {"\x7F\x80\xFF", "%7F%80%FF"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Codec("url_escape", c.input), c.expected) << c.input;
}

TEST(UrlCodec, UnescapeTakesTwoBytesAfterEveryPercent) {
    const std::vector<TextCase> cases = {
        {"%41%4a", "AJ"},
        {"a+b", "a+b"},
        {"%zz", "\xEF"},
        {"a%", "a\xEF"},
        {"%4", "\x3F"},   // 0x40 + 0xFF for the missing low half
        {"%4g", "\x3F"},  // the same for a non-digit low half
        {"%g4", "\xF4"},  // 0xF0 for a non-digit high half
        {"%%41",
         "\xF4"
         "1"},  // the second "%" is the first escape's high half
        {"100%25", "100%"},
        {"%E9t%C3%A9", "\xE9t\xC3\xA9"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Codec("url_unescape", c.input), c.expected) << c.input;

    const std::string bytes = AllBytes();
    // Escaping and then unescaping all 256 bytes must give them back, %00 included.
    EXPECT_EQ(Codec("url_unescape", Codec("url_escape", bytes)), bytes);
}

// A call gives Null when its argument is empty, is not a string, or is followed by a second
// argument.
TEST(UrlCodec, EmptyOrNonTextArgumentGivesNull) {
    for (const char* name : {"url_escape", "url_unescape"}) {
        EXPECT_EQ(Call({MakeStringValue(name), MakeStringValue("")}).type, ValueType::Null) << name;
        EXPECT_EQ(Call({MakeStringValue(name), MakeIntValue(5)}).type, ValueType::Null) << name;
        EXPECT_EQ(Call({MakeStringValue(name), MakeStringValue("a"), MakeStringValue("b")}).type, ValueType::Null)
            << name;
    }
}

TEST(Base64Codec, EncodesAndDecodesTheStandardVectors) {
    const std::vector<TextCase> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF", "+/8="},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(Codec("base64_encode", c.input), c.expected) << c.input;
        EXPECT_EQ(Codec("base64_decode", c.expected), c.input) << c.expected;
    }
    // 356 bytes, leaving two over a multiple of three, so the encoding ends in one '='; the check
    // on find_first_of shows that long output is not broken into lines.
    const std::string bytes = AllBytes() + AllBytes().substr(0, 100);
    const std::string encoded = Codec("base64_encode", bytes);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Codec("base64_decode", encoded), bytes);
}

// '=' also ends decoding, so "Zg==Zm9v" gives only "f". A lone leftover character carries six
// bits, too few for a byte.
TEST(Base64Codec, DecodingStopsAtTheFirstByteOutsideTheAlphabet) {
    const std::vector<TextCase>
        cases =
            {
                {"Zm9v\nYmFy", "foo"},
                {"Zm9v YmFy", "foo"},
                {"Zm9vYmFy=Zm9v", "foobar"},
                {"Zg==Zm9v", "f"},
                {"Z", ""},
                {"Zm9vY", "foo"},  // a single character left over gives nothing
                {"Zm8", "fo"},
                {"*Zm9v", ""},
                {"AAAA", std::string(3, '\0')},
                {"Zm9v-_", "foo"},  // the URL-safe characters are not in the alphabet
            };
    for (const TextCase& c : cases) EXPECT_EQ(Codec("base64_decode", c.input), c.expected) << c.input;
}

TEST(Md5Codec, DigestsMatchTheReferenceValues) {
    // 55 bytes is the longest input whose padding and length still fit in one 64-byte block; 56
    // needs a second block, and 64 and 65 cross a whole block.
    const std::vector<TextCase> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Lengths around the padding boundary and several blocks.
        {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
        {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
        {std::string(63, 'x'), "7dc2ca208106a2f703567bdff99d8981"},
        {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
        {std::string(65, 'x'), "1bc932052302d074bdec39795fe00cf6"},
        {std::string(1000, 'x'), "398533d48111e9f664b1f64cb10c4b63"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Codec("md5", c.input), c.expected) << c.input.size() << " bytes";
}

TEST(Md5Codec, PiecesGiveTheDigestOfTheWhole) {
    std::string bytes;
    for (int i = 0; i < 5; ++i) bytes += AllBytes();
    const std::string whole = "82829f1f3f2bb0f18b25f278e5bba8bd";
    EXPECT_EQ(Md5Hex(bytes), whole);

    // The 1280 bytes are fed in pieces smaller than, equal to, just over and much larger than a
    // 64-byte block.
    for (size_t pieceSize : {1, 3, 63, 64, 65, 700}) {
        Md5 md5;
        for (size_t at = 0; at < bytes.size(); at += pieceSize) {
            Md5Update(md5, std::string_view(bytes).substr(at, pieceSize));
        }
        EXPECT_EQ(Md5HexDigest(md5), "") << "not finalized yet";
        Md5Finalize(md5);
        EXPECT_EQ(Md5HexDigest(md5), whole) << pieceSize;
        // Updating after Md5Finalize must leave the finished digest as it was.
        Md5Update(md5, "more");
        Md5Finalize(md5);
        EXPECT_EQ(Md5HexDigest(md5), whole) << "a finalized digest stays";
    }
}

TEST(XorCodec, RepeatsTheKeyOverTheData) {
    const auto encrypt = [](const std::string& data, const std::string& key) {
        const Value result = Call({MakeStringValue("encrypt"), MakeStringValue(data), MakeStringValue(key)});
        EXPECT_EQ(result.type, ValueType::String);
        return result.text();
    };
    // The key repeats over the data: 'a'^1 and 'b'^2 both give '`', then 'c'^1 gives 'b' and 'd'^2
    // gives 'f'.
    EXPECT_EQ(encrypt("abcd", "\x01\x02"), "``bf");
    // XOR with a space (0x20) flips the case of ASCII letters.
    EXPECT_EQ(encrypt("abc", " "), "ABC");
    // An empty key leaves the data unchanged.
    EXPECT_EQ(encrypt("data", ""), "data");
    EXPECT_EQ(encrypt("", "key"), "");
    EXPECT_EQ(encrypt("same", "same"), std::string(4, '\0'));

    const std::string bytes = AllBytes();
    const std::string key("k\0y!", 4);
    const std::string once = encrypt(bytes, key);
    ASSERT_EQ(once.size(), bytes.size());
    EXPECT_EQ(once[1], bytes[1]) << "a zero key byte keeps its data byte";
    // Index 4 is 4 mod 4 = 0, back at the key's first byte.
    EXPECT_EQ(once[4], static_cast<char>(bytes[4] ^ 'k')) << "the key starts over";
    // XOR with the same key a second time restores the original bytes.
    EXPECT_EQ(encrypt(once, key), bytes);

    // Leaving out the key gives Null.
    EXPECT_EQ(Call({MakeStringValue("encrypt"), MakeStringValue("data")}).type, ValueType::Null);
}

}  // namespace
