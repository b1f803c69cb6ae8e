// File functions over stdio streams. A stream reaches a script as a HANDLE
// entered in the table of live native objects; every use first checks it
// there, so a closed stream or a handle of another kind is refused instead
// of touched.
//
// Streams are opened without blocking. A regular file never waits; a pipe or
// a terminal stays non-blocking and every wait on it is a poll in short
// slices, so that Stop ends it, and what is written to it goes through at
// once. Writes to a regular file fill the stream's buffer, which reaches the
// file when it is full, before the stream reads, moves or measures, and at
// the close. A write whose flush fails answers 0; a failed flush at any other
// point is remembered, and the close answers the loss.

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "interpreter/make_value.h"
#include "interpreter/native_handles.h"
#include "interpreter/run_control.h"
#include "interpreter/value.h"
#include "native/native_functions.h"

namespace {

// Reads are made in pieces so that a huge count costs only what the file
// really holds.
constexpr size_t ReadChunk = 64 * 1024;
constexpr int WaitSliceMs = 100;

struct OpenFile {
    FILE* stream;
    bool waits;                          // a pipe or a device: reads and writes poll
    std::atomic<bool> lostWrite{false};  // a write did not reach the file; fclose reports it
};

void CloseFile(void* object) {
    auto* file = static_cast<OpenFile*>(object);
    std::fclose(file->stream);
    delete file;
}

// The platform's path calls take terminated texts; a text with a zero byte
// inside would name another file, so it is refused.
bool IsUsablePath(const std::string& text) { return text.find('\0') == std::string::npos; }

// The live stream behind a HANDLE argument, or null. The owner keeps the
// stream open while the caller uses it.
struct Stream {
    std::shared_ptr<void> owner;
    OpenFile& operator*() const { return *static_cast<OpenFile*>(owner.get()); }
    OpenFile* operator->() const { return static_cast<OpenFile*>(owner.get()); }
    explicit operator bool() const { return owner != nullptr; }
};

Stream FindStream(const Value& handle) { return {FindNativeHandle(handle, NativeHandleKind::File)}; }

void AppendLittleEndian(std::string& bytes, uint64_t bits) {
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// The open flags of a stdio mode text ("r", "wb", "a+", "wx" ...), or none
// for a mode stdio refuses.
std::optional<int> OpenFlags(const std::string& mode) {
    if (mode.empty()) return std::nullopt;
    int access;
    int flags = O_NONBLOCK | O_CLOEXEC;
    switch (mode[0]) {
        case 'r':
            access = O_RDONLY;
            break;
        case 'w':
            access = O_WRONLY;
            flags |= O_CREAT | O_TRUNC;
            break;
        case 'a':
            access = O_WRONLY;
            flags |= O_CREAT | O_APPEND;
            break;
        default:
            return std::nullopt;
    }
    for (size_t i = 1; i < mode.size() && mode[i] != ','; ++i) {
        if (mode[i] == '+') access = O_RDWR;
        if (mode[i] == 'x') flags |= O_EXCL;
    }
    return access | flags;
}

// Waits until the descriptor reports one of `events`; false when the run
// stops first.
bool WaitFor(int fd, short events) {
    for (;;) {
        if (StopRequested()) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, WaitSliceMs);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Opens like fopen, but never blocks: a pipe without a reader is waited for
// in slices, and a folder is refused. Null on failure or Stop.
FILE* OpenStream(const std::string& path, const std::string& mode, bool& waits) {
    const std::optional<int> flags = OpenFlags(mode);
    if (!flags) return nullptr;
    int fd;
    for (;;) {
        fd = ::open(path.c_str(), *flags, 0666);
        if (fd >= 0) break;
        // A pipe opened for writing before anyone reads it.
        if (errno != ENXIO && errno != EINTR) return nullptr;
        if (StopRequested()) return nullptr;
        ::usleep(WaitSliceMs * 1000 / 4);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    waits = S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode);
    FILE* stream = ::fdopen(fd, mode.c_str());
    if (!stream) ::close(fd);
    return stream;
}

// Up to count bytes from the current position; short only at the end of
// the file, on an error or when the run stops.
std::string ReadBytes(OpenFile& file, uint64_t count) {
    std::string bytes;
    uint64_t remaining = count;
    while (remaining > 0) {
        if (file.waits && !WaitFor(::fileno(file.stream), POLLIN)) break;
        const size_t piece = remaining < ReadChunk ? static_cast<size_t>(remaining) : ReadChunk;
        const size_t start = bytes.size();
        bytes.resize(start + piece);
        const size_t got = std::fread(bytes.data() + start, 1, piece, file.stream);
        bytes.resize(start + got);
        remaining -= got;
        if (got == piece) continue;
        const bool later = file.waits && std::ferror(file.stream) && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!later) break;
        std::clearerr(file.stream);  // nothing there yet: wait for more
    }
    return bytes;
}

// Gives the file what the stream's buffer holds; a failure is remembered
// for the close.
void FlushPending(OpenFile& file) {
    if (__fpending(file.stream) == 0) return;
    WaitOutsideInterpreter outside;
    if (std::fflush(file.stream) == 0) return;
    file.lostWrite = true;
    std::clearerr(file.stream);
}

// Puts the bytes into the buffer of a regular file's stream when it takes
// them without a flush, which needs no system call; false, writing
// nothing, when it does not. `written` tells whether the stream took them.
bool WriteIntoBuffer(OpenFile& file, std::string_view bytes, bool& written) {
    if (file.waits || ftrylockfile(file.stream) != 0) return false;
    const bool fits = __fwriting(file.stream) != 0 && __fpending(file.stream) + bytes.size() < __fbufsize(file.stream);
    if (fits) written = fwrite_unlocked(bytes.data(), 1, bytes.size(), file.stream) == bytes.size();
    funlockfile(file.stream);
    return fits;
}

// Writes the bytes, to a regular file through the stream's buffer; false
// when they, or what a flush this causes gives the file, did not get there.
bool WriteBytes(OpenFile& file, std::string_view bytes) {
    if (!file.waits) {
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.stream) == bytes.size();
        const bool failed = std::ferror(file.stream) != 0;
        if (failed) std::clearerr(file.stream);
        return written && !failed;
    }
    // A pipe takes what it has room for; the rest waits for the reader.
    if (std::fflush(file.stream) != 0) return false;
    const int fd = ::fileno(file.stream);
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (count >= 0) {
            sent += static_cast<size_t>(count);
        } else if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !WaitFor(fd, POLLOUT)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool NativeFopen(std::vector<Value>& arguments, Value& result, const std::string&) {
    const Value& path = arguments[1];
    const Value& mode = arguments[2];
    if (path.type != ValueType::String || mode.type != ValueType::String) return false;
    if (!IsUsablePath(path.text()) || !IsUsablePath(mode.text())) return true;
    const std::string pathText = path.text();
    const std::string modeText = mode.text();
    bool waits = false;
    FILE* stream;
    {
        WaitOutsideInterpreter outside;
        stream = OpenStream(pathText, modeText, waits);
    }
    if (!stream) return true;
    result = MakeNativeHandle(new OpenFile{stream, waits}, NativeHandleKind::File, CloseFile);
    return true;
}

bool NativeFclose(std::vector<Value>& arguments, Value& result, const std::string&) {
    if (arguments[1].type != ValueType::Handle) return false;
    Stream stream = FindStream(arguments[1]);
    if (!stream || !ReleaseNativeHandle(arguments[1], NativeHandleKind::File)) return true;
    // The last owner closes the stream. Any other use still running ends
    // first; what this close can report is the flush of what is left.
    bool failed;
    {
        WaitOutsideInterpreter outside;
        failed = std::fflush(stream->stream) != 0 || stream->lostWrite;
        stream.owner.reset();
    }
    if (failed) result = MakeIntValue(-1);
    return true;
}

bool NativeFremove(std::vector<Value>& arguments, Value& result, const std::string&) {
    const std::string& path = arguments[1].text();
    if (path.empty()) return false;
    // unlink, not remove: folders are never deleted.
    result = MakeIntValue(IsUsablePath(path) && ::unlink(path.c_str()) == 0 ? 0 : -1);
    return true;
}

bool NativeFrename(std::vector<Value>& arguments, Value& result, const std::string&) {
    const std::string& from = arguments[1].text();
    const std::string& to = arguments[2].text();
    if (from.empty() || to.empty()) return false;
    const bool renamed = IsUsablePath(from) && IsUsablePath(to) && std::rename(from.c_str(), to.c_str()) == 0;
    result = MakeIntValue(renamed ? 0 : -1);
    return true;
}

bool NativeFsize(std::vector<Value>& arguments, Value& result, const std::string&) {
    if (arguments[1].type != ValueType::Handle) return false;
    const Stream stream = FindStream(arguments[1]);
    int64_t size = -1;
    if (stream) FlushPending(*stream);
    if (stream && fseeko(stream->stream, 0, SEEK_END) == 0) size = ftello(stream->stream);
    result = MakeIntValue(size);
    return true;
}

bool NativeFseek(std::vector<Value>& arguments, Value& result, const std::string&) {
    if (arguments[1].type != ValueType::Handle || arguments[2].type != ValueType::Int) return false;
    const Stream stream = FindStream(arguments[1]);
    if (!stream) return true;
    FlushPending(*stream);
    fseeko(stream->stream, static_cast<off_t>(arguments[2].integer()), SEEK_SET);
    return true;
}

bool NativeFread(std::vector<Value>& arguments, Value& result, const std::string&) {
    if (arguments[1].type != ValueType::Handle || arguments[2].type != ValueType::Int) return false;
    const int64_t count = arguments[2].integer();
    if (count < 1) return true;
    const Stream stream = FindStream(arguments[1]);
    if (!stream) return true;
    std::string bytes;
    {
        WaitOutsideInterpreter outside;
        FlushPending(*stream);
        bytes = ReadBytes(*stream, static_cast<uint64_t>(count));
    }
    result = MakeStringValue(std::move(bytes));
    return true;
}

bool NativeFwrite(std::vector<Value>& arguments, Value& result, const std::string&) {
    if (arguments[1].type != ValueType::Handle) return false;
    const Stream stream = FindStream(arguments[1]);
    if (!stream) {
        result = MakeIntValue(0);
        return true;
    }

    // The argument is this call's own copy: its text stays as it is while
    // the interpreter lock is let go below.
    const Value& data = arguments[2];
    std::string number;
    std::string_view bytes;
    switch (data.type) {
        case ValueType::String:
            bytes = data.text();
            break;
        case ValueType::Int:
            AppendLittleEndian(number, static_cast<uint64_t>(data.integer()));
            bytes = number;
            break;
        case ValueType::Float: {
            const double real = data.real();
            uint64_t bits;
            std::memcpy(&bits, &real, sizeof bits);
            AppendLittleEndian(number, bits);
            bytes = number;
            break;
        }
        default:
            break;  // other types write nothing and still succeed
    }
    bool written = false;
    if (!WriteIntoBuffer(*stream, bytes, written)) {
        WaitOutsideInterpreter outside;
        written = WriteBytes(*stream, bytes);
    }
    if (!written) stream->lostWrite = true;
    result = MakeIntValue(written ? 1 : 0);
    return true;
}

// Reserved name: takes any arguments and does nothing.
bool NativeFmkdir(std::vector<Value>&, Value&, const std::string&) { return true; }
