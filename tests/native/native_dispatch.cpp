/*
 * Tests DispatchNativeFunction outside the math and JSON families: calls it must refuse,
 * single-purpose functions, and the file functions working on real files in a temporary folder
 * made for each test. Streams are handles checked by kind, so closed handles, handles of another
 * kind, and handles whose address was reused are all refused. Buffered writes are driven against
 * /dev/full and a file size limit to show where lost data is reported. Other tests count write
 * system calls to show buffering, and use a named pipe with StopFlag to show that pipe waits end
 * when a stop is asked.
 */
#include "native/native_dispatch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "interpreter/host_hooks.h"
#include "interpreter/make_value.h"
#include "interpreter/native_handles.h"
#include "interpreter/value.h"

namespace {

namespace fs = std::filesystem;

// Calls the dispatcher the way _fun does: the result preset to NULL.
Value Call(std::vector<Value> arguments, const std::string& scriptFolder = "/scripts/") {
    // The script folder is passed through to the dispatcher; curdir answers it.
    Value result = MakeNullValue();
    DispatchNativeFunction(arguments, result, scriptFolder);
    return result;
}

Value Str(const std::string& text) { return MakeStringValue(text); }
Value Int(int64_t number) { return MakeIntValue(number); }

// INT and STRING values show their content; any other type shows only its type name, so a test
// compares type and content as one string, such as "INT -1" or "NULL".
std::string Show(const Value& value) {
    if (value.type == ValueType::Int) return "INT " + std::to_string(value.integer());
    if (value.type == ValueType::String) return "STRING " + value.text();
    return std::string(ValueTypeName(value.type));
}

class NativeFiles : public testing::Test {
protected:
    // The folder name includes the process id and the test name, so concurrent test processes and
    // tests never share a folder. remove_all clears anything left by an earlier run.
    void SetUp() override {
        folder = fs::temp_directory_path() / ("nerl_native_" + std::to_string(getpid()) + "_" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string PathOf(const std::string& name) const { return (folder / name).string(); }

    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the next call.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path folder;
};

// A one-element array; fwrite writes no bytes for it.
Value ArrayValue() {
    Value array = MakeArrayValue(0);
    array.array()->elements.push_back(Int(1));
    return array;
}

// Each case gives a wrong name, count or type, or a value the function refuses. These include
// pointers that did not come from fopen, the id 1001, and negative or zero counts.
TEST(NativeDispatch, CallsThatAnswerNull) {
    int local = 0;
    struct Case {
        const char* what;
        std::vector<Value> arguments;
    };
    const std::vector<Case> cases = {
        {"name in capitals", {Str("FOPEN"), Str("x"), Str("r")}},
        {"one argument short", {Str("fopen"), Str("x")}},
        {"one argument too many", {Str("time_now"), Int(1)}},
        {"path not a STRING", {Str("fopen"), Int(5), Str("r")}},
        {"mode not a STRING", {Str("fopen"), Str("x"), Int(5)}},
        {"name not a STRING", {Int(7), Str("x"), Str("r")}},
        {"unknown name", {Str("no_such_function")}},
        {"bare math_", {Str("math_")}},
        {"unknown regex_ member", {Str("regex_nothing"), Str("a")}},
        {"unknown set_ member", {Str("set_nothing")}},
        {"unknown sqlite_ member", {Str("sqlite_nothing")}},
        {"prefix without its underscore", {Str("math"), Int(1)}},
        {"fmkdir with arguments", {Str("fmkdir"), Str("made_by_test"), Int(1)}},
        {"fread of count 0", {Str("fread"), MakePointerValue(&local), Int(0)}},
        {"fread of an unknown pointer", {Str("fread"), MakePointerValue(&local), Int(4)}},
        {"fread of a GUI id", {Str("fread"), MakePointerValue(int64_t{1001}), Int(4)}},
        {"fread with a FLOAT count", {Str("fread"), MakePointerValue(&local), MakeFloatValue(4)}},
        {"fclose of an INT", {Str("fclose"), Int(3)}},
        {"fseek of an unknown pointer", {Str("fseek"), MakePointerValue(&local), Int(0)}},
        {"fremove of an empty path", {Str("fremove"), Str("")}},
        {"frename with an empty target", {Str("frename"), Str("a"), Str("")}},
        {"time_sleep of -5", {Str("time_sleep"), Int(-5)}},
        {"getstdin of 0", {Str("getstdin"), Int(0)}},
        {"getenv of an unset variable", {Str("getenv"), Str("NERL_TEST_SURELY_UNSET")}},
        {"getenv of a name with a zero byte", {Str("getenv"), Str(std::string("PATH\0X", 6))}},
        {"putstdin of an empty text", {Str("putstdin"), Str("")}},
        {"cfun of an INT", {Str("cfun"), Int(1), Int(2)}},
        {"cfun of NULL", {Str("cfun"), MakeNullValue(), Int(2)}},
        {"cfun of an unknown pointer", {Str("cfun"), MakePointerValue(&local), Int(2)}},
        {"cfun of a GUI id", {Str("cfun"), MakePointerValue(int64_t{1001}), Int(2)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.arguments).type, ValueType::Null) << c.what;
    }
    // fmkdir with an extra argument must not have created the folder in the current directory.
    EXPECT_FALSE(fs::exists("made_by_test"));

    // With no arguments there is no name, so dispatch answers false.
    std::vector<Value> none;
    Value result = MakeNullValue();
    EXPECT_FALSE(DispatchNativeFunction(none, result, ""));
    EXPECT_EQ(result.type, ValueType::Null);
}

TEST(NativeDispatch, SingleFunctions) {
    // system gives the same refusal text for both arguments shown. curdir answers the script
    // folder it was given, and still a STRING when that folder is empty.
    EXPECT_EQ(Call({Str("system"), Str("rm -rf /")}).text(), "system command not supported in GUI version.");
    EXPECT_EQ(Call({Str("system"), Int(1)}).text(), "system command not supported in GUI version.");
    EXPECT_EQ(Call({Str("os_platform")}).text(), "LINUX x64");
    EXPECT_EQ(Call({Str("curdir")}, "/home/user/scripts/").text(), "/home/user/scripts/");
    EXPECT_EQ(Call({Str("curdir")}, "").type, ValueType::String);

    setenv("NERL_TEST_VARIABLE", "some value", 1);
    const Value found = Call({Str("getenv"), Str("NERL_TEST_VARIABLE")});
    EXPECT_EQ(found.type, ValueType::String);
    EXPECT_EQ(found.text(), "some value");
    unsetenv("NERL_TEST_VARIABLE");
}

// fwrite writes an INT as eight little-endian bytes, a FLOAT as the eight bytes of the double, and
// a STRING as its bytes with zero bytes kept. It writes nothing for an empty STRING, an array or
// NULL, yet each call answers INT 1.
TEST_F(NativeFiles, FwriteByteLayouts) {
    const std::string path = PathOf("layout.bin");
    const Value stream = Call({Str("fopen"), Str(path), Str("wb")});
    ASSERT_EQ(stream.type, ValueType::Handle);

    struct Case {
        Value data;
        std::string bytes;
    };
    const Case cases[] = {
        {Int(1), std::string("\x01\0\0\0\0\0\0\0", 8)},
        {Int(-2), "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF"},
        {MakeFloatValue(1.0), std::string("\0\0\0\0\0\0\xF0\x3F", 8)},
        {Str(std::string("a\0b", 3)), std::string("a\0b", 3)},
        {Str(""), ""},
        {ArrayValue(), ""},
        {MakeNullValue(), ""},
    };
    std::string expected;
    for (const Case& c : cases) {
        const Value written = Call({Str("fwrite"), stream, c.data});
        EXPECT_EQ(written.type, ValueType::Int);
        EXPECT_EQ(written.integer(), 1);
        expected += c.bytes;
    }
    // fclose flushes the stream before the file is read back.
    Call({Str("fclose"), stream});
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(NativeFiles, SizeSeekAndRead) {
    const std::string path = PathOf("data.txt");
    WriteBytes(path, "hello world");
    const Value stream = Call({Str("fopen"), Str(path), Str("rb")});
    ASSERT_EQ(stream.type, ValueType::Handle);

    const Value size = Call({Str("fsize"), stream});
    EXPECT_EQ(size.type, ValueType::Int);
    EXPECT_EQ(size.integer(), 11);
    // fsize leaves the stream at the end.
    Value read = Call({Str("fread"), stream, Int(5)});
    EXPECT_EQ(read.type, ValueType::String);
    EXPECT_EQ(read.text(), "");

    Call({Str("fseek"), stream, Int(6)});
    EXPECT_EQ(Call({Str("fread"), stream, Int(3)}).text(), "wor");
    // A count past the end gives what is there, without allocating the count.
    EXPECT_EQ(Call({Str("fread"), stream, Int(int64_t{1} << 60)}).text(), "ld");
    read = Call({Str("fread"), stream, Int(1)});
    EXPECT_EQ(read.type, ValueType::String);
    EXPECT_EQ(read.text(), "");
    Call({Str("fseek"), stream, Int(0)});
    EXPECT_EQ(Call({Str("fread"), stream, Int(100)}).text(), "hello world");
    // A negative count answers NULL, while a count past the end answers what is there.
    EXPECT_EQ(Call({Str("fread"), stream, Int(-1)}).type, ValueType::Null);
    Call({Str("fclose"), stream});

    // A missing file, an unknown mode, or a path with a zero byte each make fopen answer NULL.
    EXPECT_EQ(Call({Str("fopen"), Str(PathOf("missing.txt")), Str("r")}).type, ValueType::Null);
    EXPECT_EQ(Call({Str("fopen"), Str(path), Str("no such mode")}).type, ValueType::Null);
    EXPECT_EQ(Call({Str("fopen"), Str(path + std::string("\0.x", 3)), Str("r")}).type, ValueType::Null);
}

TEST_F(NativeFiles, ReadsLargeFilesWhole) {
    std::string bytes;
    // i*7 wrapped to a char gives a varied byte pattern. Reading 150000 bytes and then 150000 more
    // returns the first part and then the remaining 50000.
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);
    const std::string path = PathOf("large.bin");
    WriteBytes(path, bytes);
    const Value stream = Call({Str("fopen"), Str(path), Str("rb")});
    EXPECT_EQ(Call({Str("fread"), stream, Int(150000)}).text(), bytes.substr(0, 150000));
    EXPECT_EQ(Call({Str("fread"), stream, Int(150000)}).text(), bytes.substr(150000));
    Call({Str("fclose"), stream});
}

TEST_F(NativeFiles, ClosedStreamsAndOtherKindsAreRefused) {
    const std::string path = PathOf("closed.txt");
    WriteBytes(path, "abc");
    const Value stream = Call({Str("fopen"), Str(path), Str("r+")});
    ASSERT_EQ(stream.type, ValueType::Handle);
    // A stream opened for reading only refuses writes: fwrite answers 0.
    const Value reader = Call({Str("fopen"), Str(path), Str("r")});
    EXPECT_EQ(Call({Str("fwrite"), reader, Str("xyz")}).integer(), 0);
    Call({Str("fclose"), reader});

    Call({Str("fclose"), stream});
    EXPECT_EQ(Call({Str("fclose"), stream}).type, ValueType::Null);  // twice is harmless
    EXPECT_EQ(Call({Str("fread"), stream, Int(3)}).type, ValueType::Null);
    // Each function reports a dead stream in its own way: fread answers NULL, fsize answers -1,
    // and fwrite answers INT 0.
    EXPECT_EQ(Call({Str("fsize"), stream}).integer(), -1);
    const Value written = Call({Str("fwrite"), stream, Str("x")});
    EXPECT_EQ(written.type, ValueType::Int);
    EXPECT_EQ(written.integer(), 0);
    EXPECT_EQ(Call({Str("fwrite"), MakePointerValue(nullptr), Str("x")}).integer(), 0);
    EXPECT_EQ(Call({Str("fsize"), MakePointerValue(nullptr)}).integer(), -1);
    EXPECT_EQ(ReadBytes(path), "abc");

    // A live object of another kind is no stream.
    int fakeSocket = 0;
    // fakeSocket is registered as a live Socket handle. The file functions refuse it but leave it
    // registered, which FindNativeHandle shows. ReleaseNativeHandle removes it before the local
    // goes out of scope.
    const Value socket = MakeNativeHandle(&fakeSocket, NativeHandleKind::Socket, nullptr);
    EXPECT_EQ(Call({Str("fread"), socket, Int(1)}).type, ValueType::Null);
    EXPECT_EQ(Call({Str("fclose"), socket}).type, ValueType::Null);
    EXPECT_NE(FindNativeHandle(socket, NativeHandleKind::Socket), nullptr);
    ReleaseNativeHandle(socket, NativeHandleKind::Socket);
}

TEST_F(NativeFiles, RemoveAndRenameCodes) {
    const std::string first = PathOf("first.txt");
    const std::string second = PathOf("second.txt");
    WriteBytes(first, "1");

    // frename and fremove answer 0 on success and -1 on failure. An empty source path answers NULL
    // instead.
    EXPECT_EQ(Call({Str("frename"), Str(first), Str(second)}).integer(), 0);
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(Call({Str("frename"), Str(first), Str(second)}).integer(), -1);
    EXPECT_EQ(Call({Str("fremove"), Str(second)}).integer(), 0);
    EXPECT_FALSE(fs::exists(second));
    const Value missing = Call({Str("fremove"), Str(second)});
    EXPECT_EQ(missing.type, ValueType::Int);
    EXPECT_EQ(missing.integer(), -1);
    EXPECT_EQ(Call({Str("frename"), Str(""), Str(second)}).type, ValueType::Null);

    // Folders are never removed, empty or not.
    const std::string empty = PathOf("empty_folder");
    fs::create_directory(empty);
    EXPECT_EQ(Call({Str("fremove"), Str(empty)}).integer(), -1);
    EXPECT_TRUE(fs::is_directory(empty));
}

TEST_F(NativeFiles, FoldersDoNotOpen) {
    // Read, update, append and write modes all refuse a folder, and the folder is still there
    // afterwards.
    for (const char* mode : {"r", "rb", "r+", "a", "w"}) {
        EXPECT_EQ(Call({Str("fopen"), Str(folder.string()), Str(mode)}).type, ValueType::Null) << mode;
    }
    EXPECT_EQ(Call({Str("fopen"), Str("."), Str("rb")}).type, ValueType::Null);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(NativeFiles, WritesThatCannotReachTheFileFail) {
    // /dev/full refuses every write as a full disk does.
    const Value full = Call({Str("fopen"), Str("/dev/full"), Str("wb")});
    ASSERT_EQ(full.type, ValueType::Handle);
    EXPECT_EQ(Call({Str("fwrite"), full, Str("a few bytes")}).integer(), 0);
    EXPECT_EQ(Call({Str("fwrite"), full, Int(7)}).integer(), 0);
    // fclose answers INT -1 when data was lost. When every write arrived, it answers NULL.
    const Value closed = Call({Str("fclose"), full});
    EXPECT_EQ(closed.type, ValueType::Int);
    EXPECT_EQ(closed.integer(), -1);

    // A stream whose every write arrived closes with NULL.
    const std::string path = PathOf("fine.txt");
    const Value fine = Call({Str("fopen"), Str(path), Str("wb")});
    EXPECT_EQ(Call({Str("fwrite"), fine, Str("ok")}).integer(), 1);
    EXPECT_EQ(Call({Str("fclose"), fine}).type, ValueType::Null);
    EXPECT_EQ(ReadBytes(path), "ok");
}

// The write system calls this process has made so far.
long WriteCalls() {
    // /proc/self/io holds lines of a key and a number. The loop reads them in pairs until it finds
    // syscw, and answers -1 if that line is absent.
    std::ifstream io("/proc/self/io");
    std::string key;
    long count = -1;
    while (io >> key >> count) {
        if (key == "syscw:") return count;
    }
    return -1;
}

// The 20000 lines come to roughly 190 KB. Fewer than 1000 write system calls means that, on
// average, at least 20 fwrite calls share one.
TEST_F(NativeFiles, ShortWritesToAFileShareSystemCalls) {
    const std::string path = PathOf("lines.txt");
    const Value stream = Call({Str("fopen"), Str(path), Str("wb")});
    ASSERT_EQ(stream.type, ValueType::Handle);
    const long before = WriteCalls();
    ASSERT_GE(before, 0);
    std::string expected;
    for (int line = 0; line < 20000; ++line) {
        const std::string text = "line " + std::to_string(line) + "\n";
        ASSERT_EQ(Call({Str("fwrite"), stream, Str(text)}).integer(), 1);
        expected += text;
    }
    EXPECT_EQ(Call({Str("fclose"), stream}).type, ValueType::Null);
    EXPECT_LT(WriteCalls() - before, 1000) << expected.size() << " bytes";
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(NativeFiles, BufferedWritesAreSeenByReadsSeeksAndSizes) {
    const std::string path = PathOf("update.bin");
    // After reading "bc", the position is at 3, so the INT's eight bytes follow "abc" and the file
    // becomes 11 bytes long.
    const Value stream = Call({Str("fopen"), Str(path), Str("w+b")});
    ASSERT_EQ(stream.type, ValueType::Handle);
    EXPECT_EQ(Call({Str("fwrite"), stream, Str("abc")}).integer(), 1);
    EXPECT_EQ(Call({Str("fsize"), stream}).integer(), 3);
    Call({Str("fseek"), stream, Int(1)});
    EXPECT_EQ(Show(Call({Str("fread"), stream, Int(5)})), "STRING bc");
    EXPECT_EQ(Call({Str("fwrite"), stream, Int(1)}).integer(), 1);
    Call({Str("fseek"), stream, Int(0)});
    EXPECT_EQ(Call({Str("fread"), stream, Int(20)}).text(), std::string("abc\x01\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(Call({Str("fclose"), stream}).type, ValueType::Null);
}

// Lets the files this process writes grow to `bytes` at most, as a full
// disk would: a write past that fails (EFBIG, the signal ignored).
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is set, so a write past the limit fails instead of
    // ending the process. Only the soft limit changes; the hard limit is kept.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit is restored before the handler, so the signal stays ignored for as long as the
    // lower limit applies.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

TEST_F(NativeFiles, DataLostOnAFullDiskIsAnsweredByTheWriteOrTheClose) {
    struct Case {
        const char* what;
        std::function<void(const Value&)> afterWrite;  // a use that flushes, or nothing
    };
    const Case cases[] = {
        {"close", [](const Value&) {}},
        {"size",
         [](const Value& f) {
             Call({Str("fsize"), f});
         }},
        {"seek",
         [](const Value& f) {
             Call({Str("fseek"), f, Int(0)});
         }},
        {"read",
         [](const Value& f) {
             Call({Str("fread"), f, Int(1)});
         }},
    };
    for (const Case& c : cases) {
        const std::string path = PathOf(std::string(c.what) + ".txt");
        const Value stream = Call({Str("fopen"), Str(path), Str("w+b")});
        ASSERT_EQ(stream.type, ValueType::Handle) << c.what;
        // The limit is set after fopen. The 14 bytes go into the buffer, and each case flushes
        // them with fsize, fseek, fread or only at close. In every case close still answers INT
        // -1, even when an earlier flush had already failed.
        const FileSizeLimit limit(4);
        // The buffer takes the bytes: the loss shows when they are flushed.
        EXPECT_EQ(Call({Str("fwrite"), stream, Str("more than four")}).integer(), 1) << c.what;
        c.afterWrite(stream);
        EXPECT_EQ(Show(Call({Str("fclose"), stream})), "INT -1") << c.what;
    }

    // A write whose flush fails answers 0; every one before it answered 1.
    const std::string path = PathOf("long.txt");
    // With 100-byte pieces under a 10000-byte limit, the first fwrite to answer 0 comes after more
    // than 100 pieces, because earlier pieces were only buffered. The file then holds exactly the
    // 10000 bytes the limit allowed.
    const Value stream = Call({Str("fopen"), Str(path), Str("wb")});
    const FileSizeLimit limit(10000);
    const std::string piece(100, 'x');
    int firstLost = -1;
    for (int k = 0; k < 300 && firstLost < 0; ++k) {
        if (Call({Str("fwrite"), stream, Str(piece)}).integer() == 0) firstLost = k;
    }
    EXPECT_GT(firstLost * 100, 10000);
    EXPECT_EQ(Show(Call({Str("fclose"), stream})), "INT -1");
    EXPECT_EQ(fs::file_size(path), 10000u);
}

// A closed handle stays dead even when a newer object of its kind takes the
// freed memory: its uses fail and its close leaves the newer object alone.
TEST_F(NativeFiles, ClosedHandlesStayDeadWhenTheirAddressIsReused) {
    struct Case {
        const char* what;
        std::function<Value()> open;
        const char* close;
        std::function<Value(const Value&)> use;  // INT 1 (or 0) while live, the failure after
    };
    const std::string b = PathOf("b.txt");
    const Case cases[] = {
        {"file",
         [&] {
             return Call({Str("fopen"), Str(b), Str("wb")});
         },
         "fclose",
         [](const Value& f) {
             return Call({Str("fwrite"), f, Str("stale")});
         }},
        {"set", [] { return Call({Str("set_create")}); }, "set_free",
         [](const Value& set) {
             return Call({Str("set_size"), set});
         }},
        {"database",
         [] {
             return Call({Str("sqlite_open"), Str(":memory:")});
         },
         "sqlite_close",
         [](const Value& db) {
             return Call({Str("sqlite_exec"), db, Str("CREATE TABLE t(x)")});
         }},
    };
    for (const Case& c : cases) {
        // The second object is opened after the first is closed, so it may take the same memory.
        // Its handle must still differ, the old handle must fail (INT 0 for fwrite, NULL for the
        // others), and a second close through the old handle must answer NULL and leave the new
        // object usable.
        const Value first = c.open();
        ASSERT_EQ(first.type, ValueType::Handle) << c.what;
        const std::string live = Show(c.use(first));
        Call({Str(c.close), first});
        const Value second = c.open();
        ASSERT_EQ(second.type, ValueType::Handle) << c.what;
        EXPECT_NE(first.handle(), second.handle()) << c.what;
        const std::string dead = c.what == std::string("file") ? "INT 0" : "NULL";
        EXPECT_EQ(Show(c.use(first)), dead) << c.what;
        EXPECT_EQ(Show(Call({Str(c.close), first})), "NULL") << c.what;  // leaves the newer one open
        EXPECT_EQ(Show(c.use(second)), live) << c.what;
        Call({Str(c.close), second});
    }
    EXPECT_EQ(ReadBytes(b), "stale");  // written once, through the live handle only
}

// A pipe waits in slices: fopen returns at once for reading and waits for a
// reader when writing, fread waits for data or the writer's close, and Stop
// ends every wait.
TEST_F(NativeFiles, PipesWaitUntilStop) {
    const std::string pipe = PathOf("pipe");
    // mkfifo makes a named pipe in the test folder. stopSoon starts a thread that sets StopFlag
    // after 200 ms; the two-second bound shows that each wait ended because of the stop.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto stopSoon = [] {
        return std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            StopFlag = true;
        });
    };
    using Clock = std::chrono::steady_clock;

    StopFlag = false;
    std::thread stopper = stopSoon();
    auto start = Clock::now();
    EXPECT_EQ(Call({Str("fopen"), Str(pipe), Str("wb")}).type, ValueType::Null);  // nobody reads
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    stopper.join();

    StopFlag = false;
    // StopFlag was reset, and opening for reading returns at once even though no writer is there
    // yet.
    const Value reader = Call({Str("fopen"), Str(pipe), Str("rb")});
    ASSERT_EQ(reader.type, ValueType::Handle);
    stopper = stopSoon();
    start = Clock::now();
    EXPECT_EQ(Show(Call({Str("fread"), reader, Int(4)})), "STRING ");  // nobody writes
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    stopper.join();
    // StopFlag is cleared again; otherwise the next fread would end at once.
    StopFlag = false;

    // The writer's fopen succeeds because a reader already has the pipe open. Its two writes are
    // 100 ms apart, and fread must gather both, ending only at the writer's close.
    std::thread writer([&] {
        const Value out = Call({Str("fopen"), Str(pipe), Str("wb")});
        Call({Str("fwrite"), out, Str("ab")});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Call({Str("fwrite"), out, Str("cd")});
        Call({Str("fclose"), out});
    });
    EXPECT_EQ(Show(Call({Str("fread"), reader, Int(10)})), "STRING abcd");  // until the writer closes
    writer.join();
    Call({Str("fclose"), reader});
}

}  // namespace
