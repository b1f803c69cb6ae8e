#pragma once

#include <string>

// A regular file's bytes, read whole in binary mode; the empty text when the
// file cannot be read or is no regular file (a folder, a pipe, a device). A
// missing file and an empty one look the same.
std::string ReadWholeFile(const std::string& path);
