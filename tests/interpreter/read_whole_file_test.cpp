#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "interpreter/read_whole_file.h"

namespace {

namespace fs = std::filesystem;

TEST(ReadWholeFile, ReadsEveryByteUnchangedAndEmptyWhenUnreadable) {
    const fs::path folder = fs::temp_directory_path() / "nerl_read_whole_file";
    fs::create_directories(folder);
    const std::string bytes = std::string("a\r\nb\0c\xEF\xBB\xBF", 9) + std::string(200000, 'z');
    std::ofstream((folder / "data.bin").string(), std::ios::binary) << bytes;
    std::ofstream((folder / "empty.ne").string(), std::ios::binary);

    EXPECT_EQ(ReadWholeFile((folder / "data.bin").string()), bytes);
    EXPECT_EQ(ReadWholeFile((folder / "empty.ne").string()), "");
    EXPECT_EQ(ReadWholeFile((folder / "missing.ne").string()), "");
    EXPECT_EQ(ReadWholeFile(folder.string()), "");  // a folder reads as nothing
    fs::remove_all(folder);
}

}  // namespace
