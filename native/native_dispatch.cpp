/*
 * Chooses a native function from its name and script argument count. Exact names are found through
 * a hash index over ExactNames and checked against their row's count rule. Other names fall to the
 * math_, regex_, set_ and sqlite_ prefixes, where the family checks its own arguments, or to the
 * set_ resolver. DispatchNativeFunction resolves from arguments[0] and runs the entry, and
 * InstallNativeFunctions places both functions in the interpreter's hooks.
 */
#include "native/native_dispatch.h"

#include <string_view>
#include <unordered_map>

#include "interpreter/native_hook.h"
#include "interpreter/value.h"
#include "native/native_functions.h"

namespace {

// Exact needs exactly `count` script arguments, AtLeast needs `count` or more, and Any ignores the
// count.
enum class Count { Exact, AtLeast, Any };

struct NativeRow {
    std::string_view name;
    int count;  // script arguments, the name not counted
    Count rule;
    NativeEntry entry;
};

// These adapters fit the family functions to NativeEntry by dropping scriptFolder; only ScriptText
// passes it on.
bool Sockets(std::vector<Value>& arguments, Value& result, const std::string&) {
    return CallSocketFunction(arguments, result);
}
bool ScriptText(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder) {
    return CallScriptTextFunction(arguments, result, scriptFolder);
}
bool Codecs(std::vector<Value>& arguments, Value& result, const std::string&) {
    return CallCodecFunction(arguments, result);
}
bool Json(std::vector<Value>& arguments, Value& result, const std::string&) {
    return CallJsonFunction(arguments, result);
}
bool Math(std::vector<Value>& arguments, Value& result, const std::string&) {
    return CallMathFunction(arguments, result);
}
bool Regex(std::vector<Value>& arguments, Value& result, const std::string&) {
    return CallRegexFunction(arguments, result);
}
bool Sqlite(std::vector<Value>& arguments, Value& result, const std::string&) {
    return CallSqliteFunction(arguments, result);
}

// Every exact name, in the order the functions are documented in.
constexpr NativeRow ExactNames[] = {
    {"fopen", 2, Count::Exact, NativeFopen},
    {"fclose", 1, Count::Exact, NativeFclose},
    {"fremove", 1, Count::Exact, NativeFremove},
    {"frename", 2, Count::Exact, NativeFrename},
    {"fsize", 1, Count::Exact, NativeFsize},
    {"fseek", 2, Count::Exact, NativeFseek},
    {"fread", 2, Count::Exact, NativeFread},
    {"fwrite", 2, Count::Exact, NativeFwrite},
    {"fmkdir", 0, Count::Any, NativeFmkdir},
    {"sock_listen", 1, Count::Exact, Sockets},
    {"sock_close", 1, Count::Exact, Sockets},
    {"sock_accept", 1, Count::Exact, Sockets},
    {"sock_recv", 2, Count::Exact, Sockets},
    {"sock_send", 2, Count::Exact, Sockets},
    {"sock_connect", 2, Count::Exact, Sockets},
    {"sock_remoteaddr", 1, Count::Exact, Sockets},
    {"sock_timeout", 2, Count::Exact, Sockets},
    {"sock_shutdown", 2, Count::Exact, Sockets},
    {"sock_ipaddr", 1, Count::Exact, Sockets},
    {"run", 2, Count::AtLeast, ScriptText},
    {"runfile_tag", 2, Count::AtLeast, ScriptText},
    {"run_tag", 2, Count::AtLeast, ScriptText},
    {"url_unescape", 1, Count::Exact, Codecs},
    {"url_escape", 1, Count::Exact, Codecs},
    {"time_clock", 0, Count::Exact, NativeTimeClock},
    {"time_now", 0, Count::Exact, NativeTimeNow},
    {"time_rand", 0, Count::Exact, NativeTimeRand},
    {"time_sleep", 1, Count::Exact, NativeTimeSleep},
    {"system", 1, Count::Exact, NativeSystem},
    {"encrypt", 2, Count::Exact, Codecs},
    {"os_platform", 0, Count::Exact, NativeOsPlatform},
    {"curdir", 0, Count::Exact, NativeCurdir},
    {"getenv", 1, Count::Exact, NativeGetenv},
    {"getstdin", 1, Count::Exact, NativeGetstdin},
    {"putstdin", 1, Count::Exact, NativePutstdin},
    {"json_parse", 1, Count::Exact, Json},
    {"md5", 1, Count::Exact, Codecs},
    {"base64_encode", 1, Count::Exact, Codecs},
    {"base64_decode", 1, Count::Exact, Codecs},
    {"cfun", 2, Count::Exact, NativeCfun},
};

// The names are distinct, so a hash lookup picks the same row as testing
// them in order, without comparing against every name first.
const NativeRow* FindExactName(std::string_view name) {
    // The index is built once, on the first lookup, by a thread-safe static initialiser and is
    // never freed. Its string_view keys point at the literals in ExactNames, which live for the
    // whole program.
    static const auto* index = [] {
        auto* rows = new std::unordered_map<std::string_view, const NativeRow*>();
        for (const NativeRow& row : ExactNames) rows->emplace(row.name, &row);
        return rows;
    }();
    const auto found = index->find(name);
    return found == index->end() ? nullptr : found->second;
}

// For example, "run" (two, AtLeast) accepts three script arguments, and "fmkdir" (Any) accepts
// none.
bool CountMatches(const NativeRow& row, size_t scriptArguments) {
    switch (row.rule) {
        case Count::Exact:
            return scriptArguments == static_cast<size_t>(row.count);
        case Count::AtLeast:
            return scriptArguments >= static_cast<size_t>(row.count);
        case Count::Any:
            return true;
    }
    // None of the three rules reaches this line; it only gives the function a return on every
    // path.
    return false;
}

}  // namespace

NativeEntry ResolveNativeFunction(std::string_view name, size_t scriptArguments) {
    // A known name with the wrong count ends the lookup with null; for example, "md5" with two
    // arguments resolves to nothing.
    if (const NativeRow* row = FindExactName(name)) return CountMatches(*row, scriptArguments) ? row->entry : nullptr;
    // Every math_, regex_ and sqlite_ name resolves here whatever the count, and the family
    // function refuses a call it cannot take.
    if (name.starts_with("math_")) return Math;
    if (name.starts_with("regex_")) return Regex;
    if (name.starts_with("set_")) return ResolveSetFunction(name, scriptArguments);
    if (name.starts_with("sqlite_")) return Sqlite;
    return nullptr;
}

bool DispatchNativeFunction(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder) {
    // A call with no name, or with a name that is not a STRING, is refused before any lookup.
    if (arguments.empty() || arguments[0].type != ValueType::String) return false;
    // The count excludes arguments[0], the name.
    const NativeEntry entry = ResolveNativeFunction(arguments[0].text(), arguments.size() - 1);
    // Gives false when nothing resolves; otherwise it gives the function's own answer.
    return entry && entry(arguments, result, scriptFolder);
}

void InstallNativeFunctions() {
    // The dispatcher goes through these hooks, so native calls find no function until this runs.
    NativeFunctionResolver.store(ResolveNativeFunction);
    NativeFunctionDispatcher.store(DispatchNativeFunction);
}
