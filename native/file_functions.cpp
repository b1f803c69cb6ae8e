// File functions over stdio streams. A stream reaches a script as a HANDLE
// carrying the FILE pointer; every use first checks it against the table of
// live native objects, so a closed stream or a handle of another kind is
// refused instead of touched.

#include <cstdio>
#include <cstring>

#include "interpreter/value.h"
#include "native/native_functions.h"
#include "native/native_handles.h"

namespace {

// Reads are made in pieces so that a huge count costs only what the file
// really holds.
constexpr size_t ReadChunk = 64 * 1024;

void CloseStream(void* stream) { std::fclose(static_cast<FILE*>(stream)); }

// The platform's path calls take terminated texts; a text with a zero byte
// inside would name another file, so it is refused.
bool IsUsablePath(const std::string& text) { return text.find('\0') == std::string::npos; }

// The live stream behind a HANDLE argument, or null. The owner keeps the
// stream open while the caller uses it.
struct Stream {
    std::shared_ptr<void> owner;
    FILE* get() const { return static_cast<FILE*>(owner.get()); }
    explicit operator bool() const { return owner != nullptr; }
};

Stream FindStream(const Value& handle) { return {FindNativeHandle(handle.handle, NativeHandleKind::File)}; }

void AppendLittleEndian(std::string& bytes, uint64_t bits) {
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

}  // namespace

bool NativeFopen(std::vector<Value>& arguments, Value& result, const std::string&) {
    const Value& path = arguments[1];
    const Value& mode = arguments[2];
    if (path.type != ValueType::String || mode.type != ValueType::String) return false;
    if (!IsUsablePath(path.text) || !IsUsablePath(mode.text)) return true;
    FILE* stream = std::fopen(path.text.c_str(), mode.text.c_str());
    if (!stream) return true;
    RegisterNativeHandle(stream, NativeHandleKind::File, CloseStream);
    result = MakePointerValue(stream);
    return true;
}

bool NativeFclose(std::vector<Value>& arguments, Value& result, const std::string&) {
    if (arguments[1].type != ValueType::Handle) return false;
    ReleaseNativeHandle(arguments[1].handle, NativeHandleKind::File);
    return true;
}

bool NativeFremove(std::vector<Value>& arguments, Value& result, const std::string&) {
    const std::string& path = arguments[1].text;
    if (path.empty()) return false;
    result = MakeIntValue(IsUsablePath(path) && std::remove(path.c_str()) == 0 ? 0 : -1);
    return true;
}

bool NativeFrename(std::vector<Value>& arguments, Value& result, const std::string&) {
    const std::string& from = arguments[1].text;
    const std::string& to = arguments[2].text;
    if (from.empty() || to.empty()) return false;
    const bool renamed = IsUsablePath(from) && IsUsablePath(to) && std::rename(from.c_str(), to.c_str()) == 0;
    result = MakeIntValue(renamed ? 0 : -1);
    return true;
}

bool NativeFsize(std::vector<Value>& arguments, Value& result, const std::string&) {
    if (arguments[1].type != ValueType::Handle) return false;
    const Stream stream = FindStream(arguments[1]);
    int64_t size = -1;
    if (stream && fseeko(stream.get(), 0, SEEK_END) == 0) size = ftello(stream.get());
    result = MakeIntValue(size);
    return true;
}

bool NativeFseek(std::vector<Value>& arguments, Value& result, const std::string&) {
    if (arguments[1].type != ValueType::Handle || arguments[2].type != ValueType::Int) return false;
    const Stream stream = FindStream(arguments[1]);
    if (!stream) return true;
    fseeko(stream.get(), static_cast<off_t>(arguments[2].integer), SEEK_SET);
    return true;
}

bool NativeFread(std::vector<Value>& arguments, Value& result, const std::string&) {
    if (arguments[1].type != ValueType::Handle || arguments[2].type != ValueType::Int) return false;
    const int64_t count = arguments[2].integer;
    if (count < 1) return true;
    const Stream stream = FindStream(arguments[1]);
    if (!stream) return true;

    std::string bytes;
    uint64_t remaining = static_cast<uint64_t>(count);
    while (remaining > 0) {
        const size_t piece = remaining < ReadChunk ? static_cast<size_t>(remaining) : ReadChunk;
        const size_t start = bytes.size();
        bytes.resize(start + piece);
        const size_t got = std::fread(bytes.data() + start, 1, piece, stream.get());
        bytes.resize(start + got);
        if (got < piece) break;
        remaining -= got;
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

    const Value& data = arguments[2];
    std::string packed;
    const std::string* bytes = &packed;
    switch (data.type) {
        case ValueType::String: bytes = &data.text; break;
        case ValueType::Int: AppendLittleEndian(packed, static_cast<uint64_t>(data.integer)); break;
        case ValueType::Float: {
            uint64_t bits;
            std::memcpy(&bits, &data.real, sizeof bits);
            AppendLittleEndian(packed, bits);
            break;
        }
        default: break;  // other types write nothing and still succeed
    }
    const bool written = std::fwrite(bytes->data(), 1, bytes->size(), stream.get()) == bytes->size();
    result = MakeIntValue(written ? 1 : 0);
    return true;
}

// Reserved name: takes any arguments and does nothing.
bool NativeFmkdir(std::vector<Value>&, Value&, const std::string&) { return true; }
