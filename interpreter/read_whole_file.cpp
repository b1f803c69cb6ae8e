#include "interpreter/read_whole_file.h"

#include <cstdio>
#include <memory>

std::string ReadWholeFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        return std::string();
    }
    // Read in chunks rather than trusting a size taken up front: the file
    // may be a pipe or change while it is read.
    std::string text;
    char chunk[65536];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        text.append(chunk, count);
    }
    return text;
}
