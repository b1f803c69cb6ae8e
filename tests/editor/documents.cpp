// Script files, save names and the demo tables.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/demos.h"
#include "host/documents.h"

namespace {

namespace fs = std::filesystem;

class ScriptFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id, so test processes running at the same time use
        // separate folders. Clearing the folder first removes anything left by a run that crashed.
        folder = fs::temp_directory_path() / ("nerl_editor_documents_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    QString PathOf(const std::string& name) const { return QString::fromStdString((folder / name).string()); }
    void WriteBytes(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    // Reads the file whole in binary mode; a missing file gives an empty string.
    std::string ReadBytes(const std::string& name) const {
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path folder;
};

TEST_F(ScriptFiles, ByteOrderMarkIsSkippedAndNeverWritten) {
    const std::string text =
        "main(){\n    print(\"Gr\xC3\xBC\xC3\x9F"
        "e\");\n}\n";
    // A UTF-8 byte order mark (EF BB BF) is put in front of text that holds non-ASCII UTF-8 bytes.
    WriteBytes("with.ne", "\xEF\xBB\xBF" + text);
    WriteBytes("without.ne", text);
    const auto withMark = ReadScriptFile(PathOf("with.ne"));
    const auto withoutMark = ReadScriptFile(PathOf("without.ne"));
    ASSERT_TRUE(withMark && withoutMark);
    EXPECT_EQ(withMark->text, withoutMark->text);
    EXPECT_EQ(withMark->text, QString::fromUtf8(text));

    // Writing back the text that was read must give the bare bytes, with no mark.
    ASSERT_TRUE(WriteScriptFile(PathOf("with.ne"), withMark->text));
    EXPECT_EQ(ReadBytes("with.ne"), text);
}

// A file's line ends: CR LF throughout makes the document's line break CR
// LF; every other carriage return is a marked U+240D, and no line break.
TEST(DecodeScript, LineEndsAndMarks) {
    using Marks = std::vector<std::pair<qsizetype, QByteArray>>;
    struct Case {
        const char* name;
        std::string bytes;
        QString text;
        bool crLf;
        // Each mark pairs a position in the decoded text with the original bytes shown there.
        Marks marks;
    };
    const QByteArray cr(1, '\r');
    // crLf is true when every LF follows a CR; lone CRs do not stop it. In "a\r\nb\rc\r\n" the
    // lone CR becomes U+240D at index 3 ("a", LF, "b", mark). In the mixed case a bare LF makes
    // crLf false, so even the CR before the first LF stays marked, at index 1. Each malformed byte
    // becomes U+FFFD with its own mark.
    const Case cases[] = {
        {"LF", "a\nb\n", "a\nb\n", false, {}},
        {"CR LF", "a\r\nb\r\n", "a\nb\n", true, {}},
        {"CR LF, a lone CR", "a\r\nb\rc\r\n", QStringLiteral("a\nb\u240Dc\n"), true, {{3, cr}}},
        {"lone CRs", "a\rb\r", QStringLiteral("a\u240Db\u240D"), false, {{1, cr}, {3, cr}}},
        {"mixed: every CR stays marked",
         "a\r\nb\nc\r",
         QStringLiteral("a\u240D\nb\nc\u240D"),
         false,
         {{1, cr}, {6, cr}}},
        {"a CR before the text's first LF", "\r\n", "\n", true, {}},
        {"beside malformed bytes",
         "\xFF\r\xC3\r\n",
         QStringLiteral("\uFFFD\u240D\uFFFD\n"),
         true,
         {{0, "\xFF"}, {1, cr}, {2, "\xC3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptText script = DecodeScript(c.bytes);
        EXPECT_EQ(script.text, c.text);
        EXPECT_EQ(script.crLf, c.crLf);
        EXPECT_EQ(script.marks, c.marks);
    }
    // Of the three marks here, Malformed counts only the two bad bytes, not the CR.
    EXPECT_EQ(DecodeScript("\xFF\r\xC3").Malformed(), 2);
}

TEST_F(ScriptFiles, ShortFilesAndMissingFiles) {
    WriteBytes("mark_only.ne", "\xEF\xBB\xBF");
    WriteBytes("two.ne", "\xEF\xBB");
    // A file of only the mark decodes to empty text. Two of its three bytes are an incomplete
    // sequence, which is decoded as malformed bytes and so gives text that is not empty.
    EXPECT_EQ(ReadScriptFile(PathOf("mark_only.ne"))->text, QString());
    EXPECT_NE(ReadScriptFile(PathOf("two.ne"))->text, QString());  // a broken sequence, not a mark
    // A missing path and a folder both give an empty result.
    EXPECT_FALSE(ReadScriptFile(PathOf("missing.ne")));
    EXPECT_FALSE(ReadScriptFile(QString::fromStdString(folder.string())));
}

// Only regular files are read: a pipe without a writer or an endless device
// must not hold the caller. The reads run in a child that a timer ends, so a
// read that waits fails the test instead of hanging it.
TEST_F(ScriptFiles, OnlyRegularFilesAreRead) {
    // Opening a pipe that no process writes to would block a reader, and /dev/zero never reaches
    // an end. If any read waits, alarm(5) ends the child with a signal, so the child does not exit
    // with code 0 and the test fails.
    ASSERT_EQ(::mkfifo((folder / "pipe.ne").c_str(), 0600), 0);
    fs::create_symlink(folder / "pipe.ne", folder / "link_to_pipe.ne");
    WriteBytes("plain.ne", "main(){}\n");
    // A link to a regular file must still be read, so the check follows links rather than refusing
    // them.
    fs::create_symlink(folder / "plain.ne", folder / "link_to_plain.ne");
    EXPECT_EXIT(
        {
            ::alarm(5);
            const bool refused = !ReadScriptFile(PathOf("pipe.ne")) && !ReadScriptFile(PathOf("link_to_pipe.ne")) &&
                                 !ReadScriptFile(QStringLiteral("/dev/zero")) &&
                                 !ReadScriptFile(QString::fromStdString(folder.string()));
            const auto plain = ReadScriptFile(PathOf("link_to_plain.ne"));
            const bool read = plain && plain->text == QStringLiteral("main(){}\n");
            _exit(refused && read ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ScriptFiles, SavingCreatesMissingFolders) {
    ASSERT_TRUE(WriteScriptFile(PathOf("a/b/c/new.ne"), QStringLiteral("main(){}\n")));
    EXPECT_EQ(ReadBytes("a/b/c/new.ne"), "main(){}\n");
}

TEST_F(ScriptFiles, AFailedSaveLeavesTheOldFileAlone) {
    // A plain file stands where a folder is needed, so the missing folders cannot be created and
    // the save must fail without touching that file.
    WriteBytes("blocker", "not a folder");
    EXPECT_FALSE(WriteScriptFile(PathOf("blocker/inside.ne"), QStringLiteral("x")));
    EXPECT_EQ(ReadBytes("blocker"), "not a folder");

    // A folder where the file should be: the save fails and the folder stays.
    fs::create_directories(folder / "taken.ne" / "child");
    EXPECT_FALSE(WriteScriptFile(PathOf("taken.ne"), QStringLiteral("x")));
    EXPECT_TRUE(fs::is_directory(folder / "taken.ne" / "child"));
}

TEST_F(ScriptFiles, SavingIntoAFolderClosedToNewFilesWritesTheFileInPlace) {
    fs::create_directories(folder / "locked");
    WriteBytes("locked/kept.ne", "old text");
    fs::permissions(folder / "locked" / "kept.ne", fs::perms(0666));
    // Mode 0555 lets no new entries be made in the folder, but kept.ne itself stays writable
    // (0666). A save must then write into the existing file, and a new file cannot be created.
    fs::permissions(folder / "locked", fs::perms(0555));
    const QString kept = PathOf("locked/kept.ne");
    const QString fresh = PathOf("locked/fresh.ne");
    // Root ignores folder permissions, so the saves run as an ordinary user.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                // Exit code 2 marks a failed switch to the ordinary user; the expected code 0
                // turns that into a test failure.
                _exit(2);
            }
            const bool keptSaved = WriteScriptFile(kept, QStringLiteral("new text"));
            const bool freshSaved = WriteScriptFile(fresh, QStringLiteral("x"));
            _exit(keptSaved && !freshSaved ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Write permission comes back first so that the checks below and TearDown's remove_all can
    // work in the folder.
    fs::permissions(folder / "locked", fs::perms(0755));
    EXPECT_EQ(ReadBytes("locked/kept.ne"), "new text");
    // One entry is left: kept.ne. No temporary file remains and fresh.ne was not created.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "locked"), fs::directory_iterator()), 1);
}

TEST_F(ScriptFiles, SavingInAnOpenFolderReplacesTheFileWhole) {
    WriteBytes("open.ne", "old text");
    struct stat before {};
    ASSERT_EQ(::stat((folder / "open.ne").c_str(), &before), 0);
    ASSERT_TRUE(WriteScriptFile(PathOf("open.ne"), QStringLiteral("new text")));
    struct stat after {};
    ASSERT_EQ(::stat((folder / "open.ne").c_str(), &after), 0);
    // A changed inode shows the save wrote a new file and renamed it over the old one, rather than
    // rewriting the old file in place.
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
    EXPECT_EQ(ReadBytes("open.ne"), "new text");
}

TEST(DefaultSaveName, FromPathDisplayNameOrFallback) {
    // With no path, spaces in the display name become hyphens and ".ne" is added. A path wins over
    // the display name, and when both are empty the fallback name is used.
    EXPECT_EQ(DefaultSaveName("", "Loop Board"), "Loop-Board.ne");
    EXPECT_EQ(DefaultSaveName("", "Untitled"), "Untitled.ne");
    EXPECT_EQ(DefaultSaveName("/home/u/scripts/game.ne", "game.ne"), "game.ne");
    EXPECT_EQ(DefaultSaveName("", ""), "nerl-script.ne");
    EXPECT_EQ(DefaultSaveName("", "GUI Lucky Pairs"), "GUI-Lucky-Pairs.ne");
}

TEST(EmbeddedDemos, TextsHaveTheirLengthsAndEndInALineFeed) {
    struct Case {
        int id;
        std::string_view title;
        size_t length;
    };
    // The exact lengths make any change to an embedded text fail here. The texts must end in a
    // line feed and hold no CR.
    for (const Case& c : {Case{1100, "Starter", 199}, Case{1101, "Collections", 297}, Case{1102, "Loop Board", 274},
                          Case{1103, "Function Lab", 266}}) {
        const EmbeddedDemo* demo = FindEmbeddedDemo(c.id);
        ASSERT_NE(demo, nullptr) << c.id;
        EXPECT_EQ(demo->title, c.title);
        EXPECT_EQ(demo->text.size(), c.length) << c.title;
        EXPECT_EQ(demo->text.back(), '\n');
        EXPECT_EQ(demo->text.find('\r'), std::string_view::npos);
    }
    EXPECT_NE(StarterDemo().text.find("title = \"Nerl on Linux\";"), std::string_view::npos);
    EXPECT_EQ(StarterDemo().description, "A quick intro with arrays, ternary logic, and output.");
    // 1104 is a file demo, so it has no embedded text.
    EXPECT_EQ(FindEmbeddedDemo(1104), nullptr);
}

TEST(DemoFiles, FourteenRowsLookedUpById) {
    int rows = 0;
    // Every id from 1100 to 1163 is tried. Each file row must point into samples/ and must not
    // also have an embedded text, so each id names only one source.
    for (int id = 1100; id <= 1163; ++id) {
        if (const DemoFileEntry* row = FindDemoFile(id)) {
            ++rows;
            EXPECT_EQ(row->file.substr(0, 8), "samples/") << id;
            EXPECT_EQ(FindEmbeddedDemo(id), nullptr) << id;
        }
    }
    EXPECT_EQ(rows, 14);
    EXPECT_EQ(FindDemoFile(1144)->file, "samples/gui_MIS.ne");
    EXPECT_EQ(FindDemoFile(1142)->title, "GUI Reminder");
    EXPECT_EQ(FindDemoFile(1104)->description, "Uses the bundled file.ne helper to write and read a local text file.");
}

}  // namespace
