/*
 * Tests the native functions run, run_tag and runfile_tag, which run script text, template pages
 * and page files. Each test calls them through DispatchNativeFunction with the function name as
 * the first argument. The fixture gives each test its own empty temporary folder and an
 * OutputCapture of what scripts print. Page keeps the DICT it passes, so a test can read back the
 * "html" text chunks that run_tag stored there. Show turns results into short strings that the
 * tests compare.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "interpreter/host_hooks.h"
#include "interpreter/make_value.h"
#include "interpreter/script_random.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"
#include "support/script_harness.h"

namespace {

namespace fs = std::filesystem;

Value Str(const std::string& text) { return MakeStringValue(text); }

// The result starts as NULL and the dispatcher's boolean answer is dropped, so a call that no
// function takes also shows as NULL.
Value Call(std::vector<Value> arguments) {
    Value result = MakeNullValue();
    DispatchNativeFunction(arguments, result, "");
    return result;
}

// Strings are quoted, INTs are plain digits, arrays are bracketed and rendered recursively, and
// every other type shows its type name. A NULL result therefore reads "NULL".
std::string Show(const Value& value) {
    switch (value.type) {
        case ValueType::String:
            return "'" + value.text() + "'";
        case ValueType::Int:
            return std::to_string(value.integer());
        case ValueType::Array: {
            std::string text = "[";
            for (const Value& element : value.array()->elements) {
                // A size above 1 means an element already follows the "[", so [1,'a'] becomes
                // "[1,'a']" with no leading comma.
                if (text.size() > 1) text += ",";
                text += Show(element);
            }
            return text + "]";
        }
        default:
            return std::string(ValueTypeName(value.type));
    }
}

// A key that is absent gives a reference to the shared UndefinedValue instead of inserting
// anything into the dict.
const Value& Entry(const Value& dict, const char* key) {
    const auto found = dict.dict()->pairs.find(Str(key));
    return found == dict.dict()->pairs.end() ? UndefinedValue : found->second;
}

class ScriptTextFunctions : public testing::Test {
protected:
    void SetUp() override {
        // The nested scripts call _fun, so the native table must be installed before each test.
        InstallNativeFunctions();  // nested scripts call _fun themselves
        // The process id and the test name keep this folder apart from other test processes and
        // other tests. remove_all clears anything left by an earlier run before the folder is
        // made.
        folder = fs::temp_directory_path() / ("nerl_script_text_" + std::to_string(getpid()) + "_" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string PathOf(const std::string& name) const { return (folder / name).string(); }
    // std::ofstream truncates by default, so this replaces any earlier contents.
    static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string ReadText(const std::string& path) {
        // Binary mode returns the bytes as they were written.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // A page from template text with a fresh DICT, which it keeps.
    Value Page(const std::string& page) {
        // A fresh dict for each page means Entry(dict, "html") shows only this page's chunks.
        dict = MakeDictValue();
        return Call({Str("run_tag"), Str(page), Str(""), dict});
    }

    OutputCapture output;
    fs::path folder;
    Value dict;
};

TEST_F(ScriptTextFunctions, RunAnswersWhatMainReturns) {
    EXPECT_EQ(Show(Call({Str("run"), Str("main(){ return 5; }"), Str("")})), "5");
    // The nested main's return becomes a plain value, and its return signal does not reach the
    // caller.
    EXPECT_EQ(Call({Str("run"), Str("main(){ return 5; }"), Str("")}).signal, FlowSignal::None);
    EXPECT_EQ(Show(Call({Str("run"), Str("main(){ }"), Str("")})), "NULL");
    EXPECT_EQ(Show(Call({Str("run"), Str("main(){ print(\"from inside\"); }"), Str("")})), "NULL");
    EXPECT_NE(output.Text().find("from inside"), std::string::npos);

    // The nested run has globals of its own.
    EXPECT_EQ(Show(Call({Str("run"), Str("g = 1; main(){ return g; }"), Str("")})), "1");
    // A run given only text has no file, so curdir answers an empty string.
    EXPECT_EQ(Show(Call({Str("run"), Str("main(){ return _fun(\"curdir\"); }"), Str("")})), "''");
}

TEST_F(ScriptTextFunctions, RunErrorsNameATemporaryFile) {
    // The seed is applied twice so that the two draws made here predict the two draws that name
    // the temporary file of the failing run.
    SeedScriptRandom(77);
    const int first = NextScriptRandom();
    const int second = NextScriptRandom();
    SeedScriptRandom(77);
    const Value report = Call({Str("run"), Str("main(){ x = ( ; }"), Str("")});
    ASSERT_EQ(report.type, ValueType::String);
    // The name joins the second draw before the first, e.g. draws 12 and 345 give "temp34512".
    const std::string file = "temp" + std::to_string(second) + std::to_string(first);
    EXPECT_NE(report.text().find("(file: " + file + " line: 1, column: 14)"), std::string::npos) << report.text();
    // The error report is both returned and printed.
    EXPECT_NE(output.Text().find(report.text()), std::string::npos);
}

TEST_F(ScriptTextFunctions, ProgramArgumentsAreSharedFromTheThirdOn) {
    Value list = MakeArrayValue(0);
    list.array()->elements.push_back(MakeIntValue(1));
    // An index path makes the array look as if it were read through an index. The test checks that
    // the array is still passed as the same storage.
    list.MutableIndexPath().push_back(MakeIntValue(0));  // as if read through an index
    const Value answer =
        Call({Str("run"), Str("main(){ a = _getargv(); a[0].append(2); return a; }"), Str(""), list, Str("two")});
    EXPECT_EQ(Show(answer), "[[1,2],'two']");
    EXPECT_EQ(Show(list), "[1,2]");
}

TEST_F(ScriptTextFunctions, OutputFileIsEmptiedAndTakesOutputWithoutAHook) {
    const std::string path = PathOf("out.txt");
    WriteText(path, "old contents");
    Call({Str("run"), Str("main(){ print(\"to the hook\"); }"), Str(path)});
    // Naming an output file empties it even while a hook takes the printed text.
    EXPECT_EQ(ReadText(path), "");
    {
        // Taking the hook out sends print to the file. Storing it back keeps the OutputCapture
        // working for the later checks.
        const OutputHookFunction hook = OutputHook.exchange(nullptr);
        Call({Str("run"), Str("main(){ print(\"to the file\"); }"), Str(path)});
        OutputHook.store(hook);
    }
    EXPECT_NE(ReadText(path).find("to the file"), std::string::npos);
    // A path containing a NUL byte makes the run answer NULL.
    EXPECT_EQ(Show(Call({Str("run"), Str("main(){ return 1; }"), Str(std::string("x\0y", 3))})), "NULL");
}

TEST_F(ScriptTextFunctions, PageChunksAndCode) {
    struct Case {
        const char* page;
        const char* result;
        const char* chunks;
    };
    // Each case gives the page, the written result, and the chunks stored under "html". The chunks
    // are the text pieces around the code tags, so two adjacent tags in "a..b" leave ['a','','b'].
    // Text before a define block appears in neither the result nor the chunks. The args["html"][1]
    // case shows that the code sees the dict as args, and that the chunks are already stored when
    // the code runs. The tag name is matched case-sensitively.
    const Case cases[] = {
        {"plain text, no tags", "'plain text, no tags'", "['plain text, no tags']"},
        {"A<?nerl response.write(\"X\"); ?>B", "'AXB'", "['A','B']"},
        {"<?nerl response.write(1); ?>tail", "'1tail'", "['','tail']"},
        {"a<?nerl response.write(1); ?><?nerl response.write(2); ?>b", "'a12b'", "['a','','b']"},
        {"x<?nerl?>", "'x'", "['x','']"},
        {"junk<?define func twice(n){ return n * 2; } ?>A<?nerl response.write(twice(21)); ?>B", "'A42B'", "['A','B']"},
        {"<?nerl response.write(args[\"html\"][1]); ?>|", "'||'", "['','|']"},
        // Unclosed tags: a code block runs to the end, a define is text.
        {"A<?nerl response.write(\"open\");", "'Aopen'", "['A','']"},
        {"<?define func f(){ }", "'<?define func f(){ }'", "['<?define func f(){ }']"},
        {"<?NERL not a tag ?>", "'<?NERL not a tag ?>'", "['<?NERL not a tag ?>']"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(Show(Page(item.page)), item.result) << item.page;
        EXPECT_EQ(Show(Entry(dict, "html")), item.chunks) << item.page;
    }
}

TEST_F(ScriptTextFunctions, PageCodeKeepsItsTemplateLineNumbers) {
    const Value report = Page("one\ntwo\n<?nerl x = 1 + null; ?>");
    ASSERT_EQ(report.type, ValueType::String);
    EXPECT_TRUE(std::regex_search(report.text(), std::regex("^unsupported operand type: \\+ \\(file: temp[0-9]+ "
                                                            "line: 3, column: 38\\)")))
        << report.text();
    const Value later = Page("<?define\nfunc f(){\n}\n?>\nA\n<?nerl\n\n y = 1 + null; ?>");
    EXPECT_NE(later.text().find(" line: 8, "), std::string::npos) << later.text();
}

TEST_F(ScriptTextFunctions, PagesWithoutADictDoNothing) {
    Value notDict = MakeArrayValue(0);
    const std::string marker = PathOf("ran");
    const std::string page = "<?nerl f = _fun(\"fopen\", \"" + marker + "\", \"w\"); ?>";
    // Each call lacks something: a DICT argument, a string page, a non-empty page, or an existing
    // file. The marker file would exist only if the page code had run.
    const std::vector<std::vector<Value>> calls = {
        {Str("run_tag"), Str(page), Str("")},
        {Str("run_tag"), Str(page), Str(""), notDict},
        {Str("run_tag"), Str(page), Str(""), Str("dict")},
        {Str("run_tag"), MakeIntValue(1), Str(""), MakeDictValue()},
        {Str("run_tag"), Str(""), Str(""), MakeDictValue()},
        {Str("run_tag"), Str(page)},
        {Str("runfile_tag"), Str(PathOf("missing.html")), Str(""), MakeDictValue()},
    };
    for (const std::vector<Value>& call : calls) EXPECT_EQ(Show(Call(call)), "NULL");
    EXPECT_FALSE(fs::exists(marker));
    // An array given where the dict belongs is left untouched.
    EXPECT_EQ(notDict.array()->elements.size(), 0u);
}

TEST_F(ScriptTextFunctions, FilePagesAndTheirFolder) {
    const std::string page = PathOf("page.html");
    WriteText(page, "[<?nerl response.write(_fun(\"curdir\")); ?>]");
    const Value own = Call({Str("runfile_tag"), Str(page), Str(""), MakeDictValue()});
    // curdir is the page file's folder, with a trailing slash.
    EXPECT_EQ(Show(own), "'[" + folder.string() + "/]'");
    // A fifth argument replaces the page's own path when curdir is worked out. Any argument after
    // it is ignored.
    const Value named = Call({Str("runfile_tag"), Str(page), Str(""), MakeDictValue(), Str("/site/pages/index.ne")});
    EXPECT_EQ(Show(named), "'[/site/pages/]'");
    const Value more = Call({Str("runfile_tag"), Str(page), Str(""), MakeDictValue(), Str("/x/y.ne"), Str("extra")});
    EXPECT_EQ(Show(more), "'[/x/]'");
}

// The report that ends a run nesting deeper than the stack allows.
std::string NestingReport(const std::vector<Value>& arguments) {
    try {
        Call(arguments);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "no report";
}

TEST_F(ScriptTextFunctions, SelfIncludingPagesEndTheRunWithAReport) {
    const std::string page = PathOf("self.html");
    // The page includes itself and passes its args on, so nesting only ends at the depth limit.
    WriteText(page, "x<?nerl response.write(_fun(\"runfile_tag\", \"" + page + "\", \"\", args)); ?>");
    EXPECT_EQ(NestingReport({Str("runfile_tag"), Str(page), Str(""), MakeDictValue()}),
              "nested runs too deep for runfile_tag");

    // Pages that include themselves twice end at the first one too deep.
    const std::string twice = PathOf("twice.html");
    WriteText(twice, "<?nerl a = _fun(\"runfile_tag\", \"" + twice +
                         "\", \"\", args); ?>-<?nerl "
                         "b = _fun(\"runfile_tag\", \"" +
                         twice + "\", \"\", args); ?>");
    EXPECT_EQ(NestingReport({Str("runfile_tag"), Str(twice), Str(""), MakeDictValue()}),
              "nested runs too deep for runfile_tag");

    // On a small stack the stack ends the nesting first, with the same report.
    std::string onSmallStack;
    // The run gets a stack of 2 << 20 = 2097152 bytes.
    RunOnLargeStack(
        [&] {
            onSmallStack = NestingReport({Str("runfile_tag"), Str(page), Str(""), MakeDictValue()});
        },
        std::size_t{2} << 20);
    EXPECT_EQ(onSmallStack, "nested runs too deep for runfile_tag");

    // And a run of ordinary depth afterwards still works.
    EXPECT_EQ(Show(Page("ok")), "'ok'");
}

}  // namespace
