#pragma once
// The native functions behind the dispatcher's table, one group per family
// source. Each takes the whole argument list (arguments[0] is the name; the
// dispatcher has already checked the count), tests its argument types itself
// and answers true when it ran.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct Value;

using NativeEntry = bool (*)(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);

// Files (file_functions.cpp).
bool NativeFopen(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeFclose(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeFremove(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeFrename(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeFsize(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeFseek(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeFread(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeFwrite(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeFmkdir(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);

// Time (time_functions.cpp).
bool NativeTimeClock(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeTimeNow(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeTimeRand(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeTimeSleep(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);

// Process, environment and standard streams (system_functions.cpp).
bool NativeSystem(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeOsPlatform(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeCurdir(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeGetenv(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeGetstdin(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativePutstdin(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
bool NativeCfun(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);

// Families with a source each; every one takes the whole argument list and
// dispatches on the name itself.
bool CallSocketFunction(std::vector<Value>& arguments, Value& result);     // sock_*
bool CallScriptTextFunction(std::vector<Value>& arguments, Value& result,  // run, runfile_tag, run_tag
                            const std::string& scriptFolder);
bool CallCodecFunction(std::vector<Value>& arguments, Value& result);   // url_*, encrypt, md5, base64_*
bool CallJsonFunction(std::vector<Value>& arguments, Value& result);    // json_parse
bool CallMathFunction(std::vector<Value>& arguments, Value& result);    // math_*
bool CallRegexFunction(std::vector<Value>& arguments, Value& result);   // regex_*
bool CallSqliteFunction(std::vector<Value>& arguments, Value& result);  // sqlite_*
// The set_ function that takes a call of `name` with that many script
// arguments, or null (set_functions.cpp).
NativeEntry ResolveSetFunction(std::string_view name, size_t scriptArguments);
