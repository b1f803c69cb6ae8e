/*
 * Checks how #include finds, reads and merges other script files. The fixture makes a fresh
 * temporary root with a base folder (the script's own) and an inc folder, and points the global
 * IncludeFolder at inc for the duration of each test. Parse passes main.ne as the file name and
 * the base folder to ParseScript, so paths in reports and keys can be built from Base(). The tests
 * cover folder order, the include key that stops repeats and cycles, unreadable files, nesting,
 * how items of an included file are kept or dropped, and where its reports point.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "interpreter/host_hooks.h"
#include "support/ast_dump.h"
#include "support/parse_capture.h"

namespace {

namespace fs = std::filesystem;

// A temporary script folder ("base/") and include folder ("inc/").
class IncludeTest : public testing::Test {
protected:
    // The root is named after the current test so tests never share files, and it is removed first
    // so leftovers from an earlier run cannot leak in.
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("nerl_include_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "base");
        fs::create_directories(root / "inc");
        // IncludeFolder is process-wide state; it is saved here and restored in TearDown so later
        // tests see the original value.
        savedIncludeFolder = IncludeFolder;
        IncludeFolder = Inc();
    }
    void TearDown() override {
        IncludeFolder = savedIncludeFolder;
        fs::remove_all(root);
    }

    // Both folders end in "/" because the expected paths are formed by appending a file name
    // directly, as in Base() + "util.ne".
    std::string Base() const { return (root / "base").string() + "/"; }
    std::string Inc() const { return (root / "inc").string() + "/"; }

    // Binary mode writes the bytes unchanged, which matters for the byte-order-mark test and for
    // line counting.
    void Write(const std::string& path, const std::string& text) const {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    ParseOutcome Parse(const std::string& source) const { return ParseScript(source, "main.ne", Base()); }

    fs::path root;
    std::string savedIncludeFolder;
};

// The include folder is searched before the base folder, so fromBase is never defined. A file
// found there keeps the name as written ("lib.ne") in its tokens and in its "#include" key.
TEST_F(IncludeTest, TheIncludeFolderComesFirstAndKeepsTheWrittenName) {
    Write(Inc() + "lib.ne", "func fromInc() { return 1; }\n");
    Write(Base() + "lib.ne", "func fromBase() { return 2; }\n");
    const ParseOutcome outcome = Parse("#include \"lib.ne\"\nmain() { fromInc(); }");
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(DumpMain(outcome), "(call fromInc)");
    EXPECT_EQ(outcome.context->definitions.count("fromBase"), 0u);
    EXPECT_EQ(outcome.context->definitions.at("fromInc")->token.file, "lib.ne");
    EXPECT_EQ(outcome.context->globalNames.count("#include lib.ne"), 1u);
}

TEST_F(IncludeTest, TheBaseFolderIsTheFallbackAndNamesTheTokens) {
    Write(Base() + "util.ne", "count = 3;\nfunc get() { return count; }\n");
    // A file found only in the base folder is named by its full path. The ";" after a top-level
    // include is accepted.
    const ParseOutcome outcome = Parse("x = 1;\n#include \"util.ne\";\ny = 2;\nmain() { get(); }");
    EXPECT_EQ(outcome.output, "");
    // Included globals join the list at the place of their include.
    EXPECT_EQ(DumpNodes(outcome.program->globalInits()), "(= @x 1) (= @count 3) (= @y 2)");
    const AstNode* get = outcome.context->definitions.at("get");
    // The tokens of the included file carry the full base path, unlike a file found in the include
    // folder.
    EXPECT_EQ(get->token.file, Base() + "util.ne");
    EXPECT_EQ(DumpNodes(get->body()), "(return @count)");
    EXPECT_EQ(outcome.context->globalNames.count("#include " + Base() + "util.ne"), 1u);
}

// The three includes use one key, since the backslash spelling maps to the same key as the slash
// one. The file is therefore read once, giving one init and no redefinition.
TEST_F(IncludeTest, AFileIsParsedOncePerKeyWhateverItsSeparators) {
    Write(Base() + "lib/a.ne", "func a() { }\nn = 1;\n");
    const ParseOutcome outcome = Parse(
        "#include \"lib/a.ne\"\n"
        "#include \"lib/a.ne\"\n"
        "#include \"lib\\\\a.ne\"\n"
        "main() {}");
    EXPECT_EQ(outcome.output, "");  // no redefinition report
    EXPECT_EQ(DumpNodes(outcome.program->globalInits()), "(= @n 1)");
}

// The key follows the path text, not the file on disk, so "lib/../lib/a.ne" is parsed again. The
// redefinition is then reported at the "(" of "func a(", column 7, read as 8.
TEST_F(IncludeTest, TheSameFileThroughTwoFoldersIsParsedTwice) {
    Write(Base() + "lib/a.ne", "func a() { }\n");
    const ParseOutcome outcome = Parse("#include \"lib/a.ne\"\n#include \"lib/../lib/a.ne\"\nmain() {}");
    EXPECT_EQ(outcome.output, "redefine function: a: ( (file: " + Base() + "lib/../lib/a.ne line: 1, column: 8)\r\n");
}

// A missing file first sends a "no_access:" request with the full base path, then reports it. On
// `#include "gone.ne"` the closing quote is at column 18, read as 19. At the top level the failure
// ends the item list, so "x = 1;" never becomes an init.
TEST_F(IncludeTest, AMissingFileIsRequestedThenReportedAndEndsTheItems) {
    const ParseOutcome outcome = Parse("#include \"gone.ne\"\nx = 1;\nmain() {}");
    EXPECT_EQ(outcome.requests, std::vector<std::string>{"no_access:" + Base() + "gone.ne"});
    const std::string at = " (file: main.ne line: 1, column: 19)\r\n";
    EXPECT_EQ(outcome.output.substr(0, outcome.output.find("\r\n") + 2),
              "error include file: " + Base() + "gone.ne: gone.ne" + at);
    EXPECT_TRUE(outcome.program->globalInits().empty());
    EXPECT_NE(outcome.lastError, "");
}

// An empty file gives a report but no host request. The report sits past the closing quote at
// column 19, read as 20.
TEST_F(IncludeTest, AnEmptyFileIsReportedWithoutARequest) {
    Write(Base() + "empty.ne", "");
    const ParseOutcome outcome = Parse("main() {\n#include \"empty.ne\"\n}");
    EXPECT_TRUE(outcome.requests.empty());
    EXPECT_EQ(outcome.output,
              "error include file: " + Base() + "empty.ne: empty.ne (file: main.ne line: 2, column: 20)\r\n");
    // Inside a block the parse goes on, and the key is entered all the same.
    EXPECT_EQ(DumpMain(outcome), "(include)");
    EXPECT_EQ(outcome.context->globalNames.count("#include " + Base() + "empty.ne"), 1u);
}

// The expected column is 12 plus the name length: 9 characters for "#include " and the two quotes,
// plus the name, plus one. For "pipe.ne" that gives 19.
TEST_F(IncludeTest, OnlyRegularFilesAreRead) {
    // A pipe nobody writes to would wait for ever; it reads as nothing, as a
    // folder does.
    const std::string pipe = Base() + "pipe.ne";
    // mkfifo is POSIX, so this test needs a POSIX system.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(Base() + "folder.ne");
    for (const char* name : {"pipe.ne", "folder.ne"}) {
        const ParseOutcome outcome = Parse(std::string("main() {\n#include \"") + name + "\"\n}");
        const std::string column = std::to_string(12 + std::string(name).size());
        EXPECT_EQ(outcome.output, "error include file: " + Base() + name + ": " + name +
                                      " (file: main.ne line: 2, column: " + column + ")\r\n")
            << name;
    }
}

// "b.ne" inside sub/a.ne is found next to a.ne in sub/, not in the base folder of main.ne.
TEST_F(IncludeTest, NestedIncludesResolveFromTheIncludedFilesFolder) {
    Write(Base() + "sub/a.ne", "#include \"b.ne\"\nfunc a() { return b(); }\n");
    Write(Base() + "sub/b.ne", "func b() { return 2; }\n");
    const ParseOutcome outcome = Parse("#include \"sub/a.ne\"\nmain() { a(); }");
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(DumpNodes(outcome.context->definitions.at("a")->body()), "(return (call b))");
    EXPECT_EQ(outcome.context->definitions.at("b")->token.file, Base() + "sub/b.ne");
}

// Each file is read once under its key, so an include that comes back to a file already entered
// adds nothing. The mutual pair and the self-include therefore finish quietly with all three
// functions defined.
TEST_F(IncludeTest, IncludeCyclesEnd) {
    Write(Base() + "a.ne", "#include \"b.ne\"\nfunc a() { }\n");
    Write(Base() + "b.ne", "#include \"a.ne\"\nfunc b() { }\n");
    Write(Base() + "self.ne", "#include \"self.ne\"\nfunc s() { }\n");
    const ParseOutcome outcome = Parse("#include \"a.ne\"\n#include \"self.ne\"\nmain() { a(); b(); s(); }");
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(DumpMain(outcome), "(call a) (call b) (call s)");
}

// Every pass through "../sub/a.ne" gives a longer path text and so a new key. The key check never
// stops the loop; only the nesting limit does.
TEST_F(IncludeTest, ACycleThroughEverLongerPathsEndsWithAReport) {
    Write(Base() + "sub/a.ne", "#include \"../sub/a.ne\"\n");
    const ParseOutcome outcome = Parse("#include \"sub/a.ne\"\nmain() {}");
    EXPECT_EQ(outcome.lastError.rfind("error nesting too deep.: ../sub/a.ne (file: ", 0), 0u) << outcome.lastError;
}

// In an included file, a main or a plain statement ends the reading of that file without a report.
// Definitions before it are kept, and those after it are dropped.
TEST_F(IncludeTest, AnIncludedMainAndEverythingAfterItAreIgnored) {
    Write(Base() + "app.ne", "func before() { }\nmain() { }\nfunc after() { }\n");
    Write(Base() + "stmt.ne", "func first() { }\nprint(1);\nfunc later() { }\n");
    const ParseOutcome outcome = Parse("#include \"app.ne\"\n#include \"stmt.ne\"\nmain() {}");
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.context->definitions.count("before"), 1u);
    EXPECT_EQ(outcome.context->definitions.count("after"), 0u);
    EXPECT_EQ(outcome.context->definitions.count("first"), 1u);
    EXPECT_EQ(outcome.context->definitions.count("later"), 0u);
}

TEST_F(IncludeTest, ReportsOfAnIncludedFileAndWhereTheyAreMade) {
    Write(Base() + "assign.ne", "\nf(1);\n");
    Write(Base() + "variable.ne", "a[0] = 1;\n");
    const ParseOutcome assign = Parse("#include \"assign.ne\"\nmain() {}");
    EXPECT_EQ(assign.output, "error assign: ) (file: " + Base() + "assign.ne line: 2, column: 5)\r\n");
    EXPECT_EQ(assign.lastError, assign.output);

    // "error variable" is made at the includer's file-name literal.
    const ParseOutcome variable = Parse("#include \"variable.ne\"\nmain() {}");
    // The closing quote of `#include "variable.ne"` is at column 22, read as 23, in main.ne.
    EXPECT_EQ(variable.output, "error variable: variable.ne (file: main.ne line: 1, column: 23)\r\n");
    EXPECT_EQ(variable.lastError, variable.output);
}

// Both reports reach output in the order made, but lastError holds the outer file's report,
// because it comes after the inner one.
TEST_F(IncludeTest, TheIncludingFilesOwnLaterReportWinsOverTheInnerOne) {
    Write(Base() + "outer.ne", "#include \"inner.ne\"\nfunc o() { x = ; }\n");
    Write(Base() + "inner.ne", "func i() { y = ; }\n");
    const ParseOutcome outcome = Parse("#include \"outer.ne\"\nmain() {}");
    const std::string inner = "error factor.: = (file: " + Base() + "inner.ne line: 1, column: 15)\r\n";
    const std::string outer = "error factor.: = (file: " + Base() + "outer.ne line: 2, column: 15)\r\n";
    EXPECT_EQ(outcome.output, inner + outer);
    EXPECT_EQ(outcome.lastError, outer);
}

// Inside a block, the include becomes a statement node that holds the included globals itself, so
// they never reach the program's globalInits. The next statement follows with no ";".
TEST_F(IncludeTest, AnIncludeInsideABlockNeedsNoSeparatorAndKeepsItsGlobals) {
    Write(Base() + "g.ne", "g = 5;\nfunc h() { return g; }\n");
    const ParseOutcome outcome = Parse("main() {\n#include \"g.ne\"\nh();\n}");
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(DumpMain(outcome), "(include (= @g 5)) (call h)");
    EXPECT_TRUE(outcome.program->globalInits().empty());
    EXPECT_EQ(outcome.program->mainBody()->block()->statements().at(0)->token.text, "h");
}

// The three bytes are the UTF-8 byte-order mark; the lexer must skip them before "func".
TEST_F(IncludeTest, AByteOrderMarkIsSkipped) {
    Write(Base() + "bom.ne",
          "\xEF\xBB\xBF"
          "func b() { }\n");
    const ParseOutcome outcome = Parse("#include \"bom.ne\"\nmain() { b(); }");
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(DumpMain(outcome), "(call b)");
}

// A static definition is keyed as full path, "|", then name. Calls inside its own file bind to
// that key, while main, in another file, sees only an unknown name and makes a vcall.
TEST_F(IncludeTest, StaticsStayInsideTheirFile) {
    Write(Base() + "util.ne", "static func show() { }\nfunc use() { show(); }\n");
    const ParseOutcome outcome = Parse("#include \"util.ne\"\nmain() { show(); }");
    EXPECT_EQ(outcome.output, "");
    const std::string key = Base() + "util.ne|show";
    EXPECT_EQ(outcome.context->definitions.count(key), 1u);
    EXPECT_EQ(DumpNodes(outcome.context->definitions.at("use")->body()), "(call " + key + ")");
    EXPECT_EQ(DumpMain(outcome), "(vcall show)");
}

// A name is bound at the point it is parsed: inside early, before the include, late is still
// unknown, while main, after the include, calls it directly.
TEST_F(IncludeTest, DefinitionsAreKnownOnlyAfterTheirInclude) {
    Write(Base() + "late.ne", "func late() { }\n");
    const ParseOutcome outcome = Parse("func early() { late(); }\n#include \"late.ne\"\nmain() { late(); }");
    EXPECT_EQ(DumpNodes(outcome.context->definitions.at("early")->body()), "(vcall late)");
    EXPECT_EQ(DumpMain(outcome), "(call late)");
}

}  // namespace
