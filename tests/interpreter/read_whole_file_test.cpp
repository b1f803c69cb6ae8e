#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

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

// A script file as the editor and the driver read it: a missing file is not
// an empty one, and a leading byte-order mark is dropped, nothing else.
TEST(ReadScriptBytes, SkipsOnlyALeadingByteOrderMark) {
    const fs::path folder = fs::temp_directory_path() / "nerl_read_script_bytes";
    fs::create_directories(folder);
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBFmain(){}\r\n", "main(){}\r\n"},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB", "\xEF\xBB"},
        {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"", ""},
    };
    for (const auto& [bytes, text] : cases) {
        std::ofstream((folder / "s.ne").string(), std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(ReadScriptBytes((folder / "s.ne").string()), text) << bytes;
    }
    EXPECT_EQ(ReadScriptBytes((folder / "missing.ne").string()), std::nullopt);
    EXPECT_EQ(ReadScriptBytes(folder.string()), std::nullopt);
    fs::remove_all(folder);
}

}  // namespace
