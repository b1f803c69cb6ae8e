#pragma once

#include <string>

// A file's bytes, read whole in binary mode; the empty text when the file
// cannot be read (a missing file and an empty one look the same).
std::string ReadWholeFile(const std::string& path);
