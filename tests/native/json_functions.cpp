/*
 * Tests json_parse, the native function that turns a JSON document into script statements that
 * rebuild it under the name root. Each value gets one assignment, arrays are sized with resize
 * before their elements, and object members come out in byte order of their keys. Most cases
 * compare the statement text exactly. Others run that text through the interpreter to check that
 * reals and arbitrary bytes come back unchanged and never run as code. Invalid or too deeply
 * nested documents answer the reader's error text as a STRING instead of statements. The last
 * tests hold the interpreter lock to show that a long import notices a stopped run and lets a
 * waiting thread take the lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"
#include "support/script_harness.h"

namespace {

// Calls json_parse through the dispatcher with an empty script folder and returns the answer's
// text. Statements and error messages both come back as a STRING, so any failure shows up as a
// text mismatch.
std::string JsonParse(const std::string& document) {
    std::vector<Value> arguments = {MakeStringValue("json_parse"), MakeStringValue(document)};
    Value result = MakeNullValue();
    EXPECT_TRUE(DispatchNativeFunction(arguments, result, ""));
    EXPECT_EQ(result.type, ValueType::String);
    return result.text();
}

// The statements are joined by newlines with no newline after the last one. Error answers instead
// end with a newline.
struct JsonCase {
    std::string document;
    std::string statements;
};

// Keys sort by byte: 'B' (66) comes before '_' (95), which comes before "a" and "a b". A repeated
// key keeps its last value, even when that value has another type, and it takes the sorted place.
// An empty array still gets resize(0); an empty object gets only its {} assignment.
TEST(JsonImport, WritesOneStatementPerValueInPathOrder) {
    const std::vector<JsonCase> cases = {
        {R"({"b": [1, "x"], "a": true})",
         "root={};\nroot[\"a\"]=true;\nroot[\"b\"]=[];\nroot[\"b\"].resize(2);\n"
         "root[\"b\"][0]=1;\nroot[\"b\"][1]=\"x\";"},
        {"5", "root=5;"},
        {"null", "root=null;"},
        {"false", "root=false;"},
        {"\"text\"", "root=\"text\";"},
        {"[]", "root=[];\nroot.resize(0);"},
        {"{}", "root={};"},
        {R"({"a": [{"b": null}, []]})",
         "root={};\nroot[\"a\"]=[];\nroot[\"a\"].resize(2);\nroot[\"a\"][0]={};\nroot[\"a\"][0][\"b\"]=null;\n"
         "root[\"a\"][1]=[];\nroot[\"a\"][1].resize(0);"},
        {R"({"a": 1, "B": 2, "_": 3, "a b": 4})",
         "root={};\nroot[\"B\"]=2;\nroot[\"_\"]=3;\nroot[\"a\"]=1;\nroot[\"a b\"]=4;"},
        {R"({"a": 1, "a": 2})", "root={};\nroot[\"a\"]=2;"},
        {R"({"b": 1, "a": 2, "b": [3], "a": 4})",
         "root={};\nroot[\"a\"]=4;\nroot[\"b\"]=[];\nroot[\"b\"].resize(1);\nroot[\"b\"][0]=3;"},
        {"// leading comment\n{\"a\": /* inline */ 1} // trailing", "root={};\nroot[\"a\"]=1;"},
        // A comment after values already read: the whole document is read again.
        {"{\"b\": [1, \"x\"], \"a\": 2 // c\n}",
         "root={};\nroot[\"a\"]=2;\nroot[\"b\"]=[];\nroot[\"b\"].resize(2);\nroot[\"b\"][0]=1;\nroot[\"b\"][1]=\"x\";"},
    };
    for (const JsonCase& c : cases) EXPECT_EQ(JsonParse(c.document), c.statements) << c.document;
}

// Integers print as plain literals at least up to 4294967296 and down to -2147483649, while
// 123456789012345678 is read as a real. Reals print with sixteen significant digits, so
// 0.30000000000000004 becomes 0.3 and 2.0 becomes 2. A real whose printed form needs an exponent
// is written as _float of that text: 1e15 still prints as 1000000000000000, but 1e16 prints as
// _float("1e+16").
TEST(JsonImport, NumbersKeepThirtyTwoBitIntegersAndPrintRealsWithSixteenDigits) {
    const std::vector<JsonCase> cases = {
        {"0", "root=0;"},
        {"-0", "root=0;"},
        {"-17", "root=-17;"},
        {"2147483647", "root=2147483647;"},
        {"-2147483648", "root=-2147483648;"},
        {"2147483648", "root=2147483648;"},
        {"4294967295", "root=4294967295;"},
        {"4294967296", "root=4294967296;"},
        {"-2147483649", "root=-2147483649;"},
        {"123456789012345678", "root=_float(\"1.234567890123457e+17\");"},
        {"18446744073709551615", "root=_float(\"1.844674407370955e+19\");"},
        {"2.0", "root=2;"},
        {"0.1", "root=0.1;"},
        {"-0.0", "root=-0;"},
        {"0.30000000000000004", "root=0.3;"},
        {"0.3333333333333333", "root=0.3333333333333333;"},
        {"1e20", "root=_float(\"1e+20\");"},
        {"1e15", "root=1000000000000000;"},
        {"1e16", "root=_float(\"1e+16\");"},
        {"0.0001", "root=0.0001;"},
        {"1.5e-7", "root=_float(\"1.5e-07\");"},
        {"-1e16", "root=_float(\"-1e+16\");"},
        {"1.7976931348623157e308", "root=_float(\"1.7976931348623157e+308\");"},
        {"[1.25, -3]", "root=[];\nroot.resize(2);\nroot[0]=1.25;\nroot[1]=-3;"},
    };
    for (const JsonCase& c : cases) EXPECT_EQ(JsonParse(c.document), c.statements) << c.document;
}

// Running the statements rebuilds each real: exponent forms through _float,
// with their sixteen digits, the rest as plain literals.
TEST(JsonImport, RealsRunBackAsTheSameDouble) {
    // This test runs the statements as a script, and they may call _float.
    InstallNativeFunctions();
    const std::vector<std::pair<std::string, double>> cases = {
        {"1e21", 1e21},
        {"-1e16", -1e16},
        {"1e-5", 1e-5},
        {"5e-324", 5e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"-1.7976931348623157e308", -1.7976931348623157e308},
        {"0.0001", 0.0001},
        {"123.5", 123.5},
    };
    // Each case goes document, then statements, then script run. The returned FLOAT must equal the
    // expected double exactly; 5e-324 and the largest double check both ends of the range.
    for (const auto& [document, expected] : cases) {
        const std::string statements = JsonParse(document);
        // The statements sit inside a main() that returns root. An empty output means the run
        // printed nothing, such as an error.
        const ScriptRunResult run = RunScriptForTest("main(){\n" + statements + "\nreturn root;\n}");
        EXPECT_EQ(run.output, "") << statements;
        ASSERT_EQ(run.result.type, ValueType::Float) << statements;
        EXPECT_EQ(run.result.real(), expected) << statements;
    }
}

TEST(JsonImport, EscapesValuesFullyAndNamesForBackslashAndQuoteOnly) {
    const std::vector<JsonCase> cases = {
        {R"("line\nbreak")", "root=\"line\\nbreak\";"},
        {R"("cr\r")", "root=\"cr\\r\";"},
        {R"("tab\there")", "root=\"tab\there\";"},
        {R"("quote\" back\\slash")", "root=\"quote\\\" back\\\\slash\";"},
        {R"("\u00e9")", "root=\"\xC3\xA9\";"},
        {R"({"q\"b\\": 1})", "root={};\nroot[\"q\\\"b\\\\\"]=1;"},
        {R"({"new\nline": 1})", "root={};\nroot[\"new\nline\"]=1;"},
    };
    for (const JsonCase& c : cases) EXPECT_EQ(JsonParse(c.document), c.statements) << c.document;
}

// The text as a JSON string: quote, backslash and control bytes escaped,
// every other byte as it is.
std::string JsonString(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            quoted += "\\u00";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 15];
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

// The single member of a DICT whose key must be the text.
const Value& OnlyMember(const Value& dict, const std::string& name) {
    // This value is returned for anything other than a one-member DICT, so the caller's type check
    // fails instead of reading a member that is not there. It is static so the returned reference
    // outlives the call.
    static const Value missing = MakeNullValue();
    if (dict.type != ValueType::Dict || dict.dict()->pairs.size() != 1) return missing;
    const auto& [key, value] = *dict.dict()->pairs.begin();
    EXPECT_EQ(key.type, ValueType::String);
    EXPECT_EQ(key.text(), name);
    return value;
}

// Each text is placed four times: as a key at two levels, inside an array, and as the value of v.
// The statements are then run. Empty output and an empty exception show that no text ran as
// script, including texts shaped like statement ends, comments and concatenations. Every place
// must give back the exact bytes, zero bytes included.
TEST(JsonImport, EveryTextRunsBackAsTheSameBytesAndNeverAsCode) {
    InstallNativeFunctions();
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
    std::string everyByteAfterBackslash;
    // This text puts each of the 256 bytes right after a backslash, so the escaping is tested
    // against a backslash next to every possible byte.
    for (int byte = 0; byte < 256; ++byte) everyByteAfterBackslash += std::string("\\") + static_cast<char>(byte);
    const std::vector<std::string> texts = {
        "",
        "plain",
        everyByte,
        everyByteAfterBackslash,
        std::string("a\0b\0", 4),
        "\\",
        "\\\\",
        "\"",
        "\\\"",
        "\\\\\"",
        "\\\\\\\"\"\\",
        "\"\\\"\\\\\"\\\\\\\"",
        "end\\",
        "\\r\\n\\t\r\n\\\r\\\n",
        "a\\\"]=1;print(_fun(\"os_platform\"));//",
        "x\\\";print(\"ran\");//\nprint(\"ran\");/*",
        "*/print(\"ran\");\\\"+\"",
        "\"+print(\"ran\")+\"",
    };
    for (const std::string& text : texts) {
        const std::string t = JsonString(text);
        // The document has the shape {t: {t: [t]}, "v": t}. None of these texts is "v", so the
        // outer DICT must have exactly two members.
        const std::string statements = JsonParse("{" + t + ": {" + t + ": [" + t + "]}, \"v\": " + t + "}");
        ScriptRunResult run;
        // run is assigned inside the lambda and read only after RunOnLargeStack returns.
        RunOnLargeStack([&] { run = RunScriptForTest("main(){\n" + statements + "\nreturn root;\n}"); });
        EXPECT_EQ(run.output, "") << statements;
        EXPECT_EQ(run.exception, "") << statements;
        ASSERT_EQ(run.result.type, ValueType::Dict) << statements;
        ValueMap& pairs = run.result.dict()->pairs;
        ASSERT_EQ(pairs.size(), 2u) << statements;
        const Value& value = pairs.find(MakeStringValue("v"))->second;
        EXPECT_EQ(value.type, ValueType::String);
        EXPECT_EQ(value.text(), text) << statements;
        const Value& inner = pairs.find(MakeStringValue(text))->second;
        const Value& array = OnlyMember(inner, text);
        ASSERT_EQ(array.type, ValueType::Array) << statements;
        ASSERT_EQ(array.array()->elements.size(), 1u) << statements;
        EXPECT_EQ(array.array()->elements[0].text(), text) << statements;
    }
}

// Neither the 10000-byte value nor the 2000-byte key is shortened.
TEST(JsonImport, LongValuesAreWrittenWhole) {
    const std::string text(10000, 'x');
    const std::string name(2000, 'n');
    EXPECT_EQ(JsonParse("{\"" + name + "\": \"" + text + "\"}"), "root={};\nroot[\"" + name + "\"]=\"" + text + "\";");
}

// Documents at the edges of plain JSON: escapes, number forms, white space,
// text after the document, bytes the grammar leaves open, and near misses.
TEST(JsonImport, DocumentsAtTheEdgesOfPlainJson) {
    // A surrogate pair becomes one four-byte character, while a lone low surrogate is written as
    // three bytes instead of being refused. A zero byte in a value or key is spliced in as
    // sprintf("%c",0) joined with +; other control bytes and 0xff pass through raw. Loose numbers
    // such as "1.", "-" and "01" are accepted. The reader stops after the first complete value, so
    // trailing text, a second document, or the x in "truex" is ignored.
    const std::vector<JsonCase> cases = {
        {R"("\u00e9\u4e2d\u0041")",
         "root=\"\xc3"
         "\xa9"
         "\xe4"
         "\xb8"
         "\xad"
         "A\";"},
        {R"("\ud83d\ude00")",
         "root=\"\xf0"
         "\x9f"
         "\x98"
         "\x80"
         "\";"},
        {R"("\udc00")",
         "root=\"\xed"
         "\xb0"
         "\x80"
         "\";"},
        {R"("\ud83dx")",
         "* Line 1, Column 1\n  additional six characters expected to parse unicode surrogate pair.\nSee Line 1, "
         "Column 8 for detail.\n"},
        {R"("a\/b\b\f\t\u00")",
         "* Line 1, Column 1\n  Bad unicode escape sequence in string: four digits expected.\nSee Line 1, Column 14 "
         "for detail.\n"},
        {R"("a\/b\b\f\t")",
         "root=\"a/b\x08"
         "\x0c"
         "\x09"
         "\";"},
        {R"("\x")", "* Line 1, Column 1\n  Bad escape sequence in string\nSee Line 1, Column 4 for detail.\n"},
        {std::string("\"raw\x01\tctl\xff\0z\"", 13), "root=\"raw\x01\tctl\xff\"+sprintf(\"%c\",0)+\"z\";"},
        {R"({"\u0000k": 1, "k": 2})", "root={};\nroot[\"\"+sprintf(\"%c\",0)+\"k\"]=1;\nroot[\"k\"]=2;"},
        {R"({"a": {}, "a": [1]})", "root={};\nroot[\"a\"]=[];\nroot[\"a\"].resize(1);\nroot[\"a\"][0]=1;"},
        {"1.", "root=1;"},
        {"-.5", "root=-0.5;"},
        {"-", "root=0;"},
        {"01", "root=1;"},
        {"1E+2", "root=100;"},
        {"1e-2", "root=0.01;"},
        {"2.5e-310", "root=_float(\"2.500000000000017e-310\");"},
        {"1e400", "* Line 1, Column 1\n  '1e400' is not a number.\n"},
        {"-9223372036854775808", "root=_float(\"-9.223372036854776e+18\");"},
        {"9223372036854775808", "root=_float(\"9.223372036854776e+18\");"},
        {"-9223372036854775809", "root=_float(\"-9.223372036854776e+18\");"},
        {"[1] trailing", "root=[];\nroot.resize(1);\nroot[0]=1;"},
        {"[1,2] [3]", "root=[];\nroot.resize(2);\nroot[0]=1;\nroot[1]=2;"},
        {" \t\r\n[ ] ", "root=[];\nroot.resize(0);"},
        {"{ }", "root={};"},
        {"\f1", "* Line 1, Column 1\n  Syntax error: value, object or array expected.\n"},
        {"tru", "* Line 1, Column 1\n  Syntax error: value, object or array expected.\n"},
        {"truex", "root=true;"},
        {"[1,]", "* Line 1, Column 4\n  Syntax error: value, object or array expected.\n"},
        {"{\"a\":1,}", "* Line 1, Column 8\n  Missing '}' or object member name\n"},
        {"[1 2]", "* Line 1, Column 4\n  Missing ',' or ']' in array declaration\n"},
        {"{\"a\":1 \"b\":2}", "* Line 1, Column 8\n  Missing ',' or '}' in object declaration\n"},
        {"{1: 2}", "* Line 1, Column 2\n  Missing '}' or object member name\n"},
        {"[\"unterminated", "* Line 1, Column 2\n  Syntax error: value, object or array expected.\n"},
        {"[1]/", "root=[];\nroot.resize(1);\nroot[0]=1;"},
        {"[1 /* c */, 2]", "root=[];\nroot.resize(2);\nroot[0]=1;\nroot[1]=2;"},
    };
    for (const JsonCase& c : cases) EXPECT_EQ(JsonParse(c.document), c.statements) << c.document;
}

// An error answer starts with "* Line L, Column C", then the reader's message, and sometimes a
// "See ..." line giving the place of the detail.
TEST(JsonImport, InvalidDocumentsAnswerTheReadersErrorText) {
    const std::vector<JsonCase> cases = {
        {"", "* Line 1, Column 1\n  Syntax error: value, object or array expected.\n"},
        {"[1,", "* Line 1, Column 4\n  Syntax error: value, object or array expected.\n"},
        {"{\"a\" 1}", "* Line 1, Column 6\n  Missing ':' after object member name\n"},
    };
    for (const JsonCase& c : cases) EXPECT_EQ(JsonParse(c.document), c.statements) << c.document;

    std::vector<Value> notText = {MakeStringValue("json_parse"), MakeIntValue(5)};
    Value result = MakeNullValue();
    DispatchNativeFunction(notText, result, "");
    EXPECT_EQ(result.type, ValueType::String) << "an INT's text is empty, which is no JSON";

    // json_parse takes exactly one argument. With two, dispatch answers false and leaves the
    // preset NULL.
    std::vector<Value> twoArguments = {MakeStringValue("json_parse"), MakeStringValue("1"), MakeStringValue("2")};
    result = MakeNullValue();
    EXPECT_FALSE(DispatchNativeFunction(twoArguments, result, ""));
    EXPECT_EQ(result.type, ValueType::Null);
}

// Five hundred nested arrays still import, and the innermost one is written as root followed by
// 499 [0] indexes and .resize(0). At 2000 levels and at a million levels, the answer is the
// reader's stack-limit text.
TEST(JsonImport, DeepNestingIsRefusedWithAnErrorText) {
    std::string innermost = "root";
    for (int level = 1; level < 500; ++level) innermost += "[0]";
    const std::string deep = JsonParse(std::string(500, '[') + std::string(500, ']'));
    // Only the last statement is compared: the text after the final newline.
    EXPECT_EQ(deep.substr(deep.rfind('\n') + 1), innermost + ".resize(0);");

    for (size_t depth : {2000, 1000000}) {
        const std::string text = JsonParse(std::string(depth, '[') + std::string(depth, ']'));
        EXPECT_EQ(text, "Exceeded stackLimit in readValue().") << depth;
    }
}

// A large document: its import for a run that has been stopped ends early
// with no result, and one that runs long lets the threads waiting for the
// interpreter lock take their turns.
std::string LargeDocument(int records) {
    // Each record is 49 bytes plus a separating comma, so 100000 records make a document of about
    // 5 MB.
    std::string text = "[";
    for (int k = 0; k < records; ++k)
        text += std::string(k ? "," : "") + R"({"id": 1, "name": "n", "tags": [1.5, true, null]})";
    return text + "]";
}

// HoldInterpreter takes the interpreter lock, and RunScope makes run the current run. The first
// import, before Stop, yields statements. After Stop, the same call still answers true but leaves
// the result NULL.
TEST(JsonImportOfALargeDocument, ForAStoppedRunEndsEarlyWithNoResult) {
    const std::string document = LargeDocument(100000);
    HoldInterpreter hold;
    const auto run = std::make_shared<ScriptRun>();
    RunScope current(run);
    EXPECT_EQ(JsonParse(document).substr(0, 9), "root=[];\n");
    run->Stop();
    std::vector<Value> arguments = {MakeStringValue("json_parse"), MakeStringValue(document)};
    Value result = MakeNullValue();
    EXPECT_TRUE(DispatchNativeFunction(arguments, result, ""));
    EXPECT_EQ(result.type, ValueType::Null);
}

// The thread blocks in HoldInterpreter until this thread gives up the lock. The loop sleeps until
// InterpreterSwitchWanted reports a waiter, so the import starts only after the thread is queued.
// importing is true only around the import, so the thread records whether it got the lock during
// it.
TEST(JsonImportOfALargeDocument, LetsAThreadWaitingForTheLockRun) {
    const std::string document = LargeDocument(100000);
    HoldInterpreter hold;
    std::atomic<bool> importing{false};
    std::atomic<bool> ranDuringImport{false};
    std::thread waiting([&] {
        HoldInterpreter taken;
        ranDuringImport = importing.load();
    });
    while (!InterpreterSwitchWanted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    importing = true;
    const std::string statements = JsonParse(document);
    importing = false;
    {
        // The join happens inside WaitOutsideInterpreter, so the thread can still take the lock it
        // waits for if the import never gave it a turn.
        WaitOutsideInterpreter outside;
        waiting.join();
    }
    EXPECT_TRUE(ranDuringImport);
    EXPECT_EQ(statements.substr(0, 9), "root=[];\n");
}

}  // namespace
