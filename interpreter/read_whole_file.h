#pragma once

#include <optional>
#include <string>

// A regular file's bytes, read whole in binary mode; nothing when the file
// cannot be opened or read or is no regular file (a folder, a pipe, a
// device).
std::optional<std::string> ReadFileBytes(const std::string& path);

// The same bytes, or the empty text where there are none: a missing file and
// an empty one look the same.
std::string ReadWholeFile(const std::string& path);

// A script file's text as the editor and the driver read it: its bytes, a
// leading byte-order mark (EF BB BF) skipped.
std::optional<std::string> ReadScriptBytes(const std::string& path);
