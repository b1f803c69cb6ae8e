/*
 * Tests the standard-stream and native-call functions through DispatchNativeFunction. The getstdin
 * and putstdin tests use dup and dup2 to put a pipe, /dev/null or a temporary file in place of
 * descriptor 0 or 1, then restore the original, so the functions act on known bytes. The cfun test
 * builds a handle with MakeNativeHandle and checks that only a live handle of the NativeFunction
 * kind gets called, counting calls in a file-level counter.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "interpreter/host_hooks.h"
#include "interpreter/make_value.h"
#include "interpreter/native_handles.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"

namespace {

Value Call(std::vector<Value> arguments) {
    Value result = MakeNullValue();
    DispatchNativeFunction(arguments, result, "");
    return result;
}

// Puts `descriptor` in place of standard input for the fixture's length.
class RedirectedStdin {
public:
    // dup keeps a copy of the real stdin first. dup2 then makes descriptor 0 refer to the given
    // one, and the given descriptor is closed because 0 now holds it.
    explicit RedirectedStdin(int descriptor) : saved(dup(STDIN_FILENO)) {
        dup2(descriptor, STDIN_FILENO);
        close(descriptor);
    }
    // Restores the saved stdin and closes the copy, so later tests read the real input again.
    ~RedirectedStdin() {
        dup2(saved, STDIN_FILENO);
        close(saved);
    }

private:
    int saved;
};

TEST(StandardStreams, GetstdinReadsWhatThePipeHolds) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    RedirectedStdin redirect(ends[0]);
    ASSERT_EQ(write(ends[1], "abcd", 4), 4);
    // Closing the write end lets the second read see end of input, which gives an empty STRING
    // rather than NULL.
    close(ends[1]);

    const Value four = Call({MakeStringValue("getstdin"), MakeIntValue(10)});
    EXPECT_EQ(four.type, ValueType::String);
    EXPECT_EQ(four.text(), "abcd");
    const Value ended = Call({MakeStringValue("getstdin"), MakeIntValue(10)});
    EXPECT_EQ(ended.type, ValueType::String);
    EXPECT_EQ(ended.text(), "");
}

TEST(StandardStreams, GetstdinStopsAtTheCount) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    RedirectedStdin redirect(ends[0]);
    ASSERT_EQ(write(ends[1], "0123456789", 10), 10);

    // With ten bytes waiting, a count of 3 takes exactly the first three and leaves the rest in
    // the pipe.
    EXPECT_EQ(Call({MakeStringValue("getstdin"), MakeIntValue(3)}).text(), "012");
    // A huge count reads what arrives; the rest of the count is never allocated.
    close(ends[1]);
    EXPECT_EQ(Call({MakeStringValue("getstdin"), MakeIntValue(0x7FFFFFFF)}).text(), "3456789");
}

TEST(StandardStreams, GetstdinWithoutInputIsEmpty) {
    // /dev/null is at end of input at once, so the result is an empty STRING.
    RedirectedStdin redirect(open("/dev/null", O_RDONLY));
    const Value nothing = Call({MakeStringValue("getstdin"), MakeIntValue(10)});
    EXPECT_EQ(nothing.type, ValueType::String);
    EXPECT_EQ(nothing.text(), "");
}

TEST(StandardStreams, GetstdinEndsOnStop) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    RedirectedStdin redirect(ends[0]);
    ASSERT_EQ(write(ends[1], "ab", 2), 2);  // the writer stays open: more could come

    StopFlag = false;
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        StopFlag = true;
    });
    // The read gets "ab" and then waits for more. StopFlag, raised after 50 ms, makes it return
    // what it has instead of blocking.
    const Value partial = Call({MakeStringValue("getstdin"), MakeIntValue(10)});
    stopper.join();
    StopFlag = false;
    close(ends[1]);
    EXPECT_EQ(partial.text(), "ab");
}

TEST(StandardStreams, PutstdinWritesToStandardOutput) {
    // Flushing before dup2 keeps earlier buffered stdout text out of the temporary file.
    std::fflush(stdout);
    char path[] = "/tmp/nerl_putstdin_XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    const int saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    // The bytes include a zero, so the file shows whether putstdin writes by length rather than up
    // to the zero; the call itself gives NULL.
    EXPECT_EQ(Call({MakeStringValue("putstdin"), MakeStringValue(std::string("x\0y\n", 4))}).type, ValueType::Null);
    // Flushing again before restoring makes any stdio buffering land in the file rather than on
    // the real stdout.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    char bytes[16] = {};
    // pread reads from offset 0 no matter where the writes left the file position.
    const ssize_t got = pread(file, bytes, sizeof bytes, 0);
    close(file);
    unlink(path);
    // got is -1 on a failed read, so it is clamped to 0 before it is used as a length.
    EXPECT_EQ(std::string(bytes, got > 0 ? got : 0), std::string("x\0y\n", 4));
}

// calls counts entries into either native function, so the test can show that refused handles
// never reached them.
int calls = 0;
Value EchoNative(Value request) {
    ++calls;
    return request;
}
Value UnregisteredNative(Value) {
    ++calls;
    return MakeIntValue(99);
}

TEST(Cfun, CallsOnlyRegisteredNativeFunctions) {
    const Value echo =
        MakeNativeHandle(reinterpret_cast<void*>(&EchoNative), NativeHandleKind::NativeFunction, nullptr);
    calls = 0;
    const Value answer = Call({MakeStringValue("cfun"), echo, MakeStringValue("ping")});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answer.type, ValueType::String);
    EXPECT_EQ(answer.text(), "ping");

    // A stream handle is a live object, but no native function; a bare
    // function address is no handle at all.
    FILE* stream = std::tmpfile();
    const Value file =
        MakeNativeHandle(stream, NativeHandleKind::File, [](void* s) { std::fclose(static_cast<FILE*>(s)); });
    int scriptFunctionNode = 0;
    // Each entry must give NULL without calling anything. The entries are raw function addresses
    // in pointer values, a live File handle, an unrelated address, and two more pointer values.
    const Value refused[] = {
        MakePointerValue(reinterpret_cast<void*>(&UnregisteredNative)),
        MakePointerValue(reinterpret_cast<void*>(&EchoNative)),
        file,
        MakePointerValue(&scriptFunctionNode),
        MakePointerValue(int64_t{1001}),
        MakePointerValue(nullptr),
    };
    for (const Value& handle : refused) {
        EXPECT_EQ(Call({MakeStringValue("cfun"), handle, MakeIntValue(1)}).type, ValueType::Null);
    }
    // Still 1, because only the first call reached a function.
    EXPECT_EQ(calls, 1);
    ReleaseNativeHandle(file, NativeHandleKind::File);
    ReleaseNativeHandle(echo, NativeHandleKind::NativeFunction);
    // After release, the same echo value is refused like the others.
    EXPECT_EQ(Call({MakeStringValue("cfun"), echo, MakeIntValue(1)}).type, ValueType::Null);
}

}  // namespace
