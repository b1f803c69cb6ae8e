#pragma once
// Conversion between the interpreter's UTF-8 byte strings and UTF-16 texts.
// Malformed input never fails: each bad UTF-8 sequence and each unpaired
// surrogate becomes U+FFFD, so every byte string has a UTF-16 form.

#include <string>
#include <vector>

std::u16string Utf8ToWide(const std::string& text);
// The same conversion; `replaced` gets one entry for each U+FFFD of the
// result, in order: the malformed bytes it stands for, or the empty text
// where the input held U+FFFD itself.
std::u16string Utf8ToWide(const std::string& text, std::vector<std::string>& replaced);
std::string WideToUtf8(const std::u16string& text);
