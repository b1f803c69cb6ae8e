#pragma once
// Method libraries: receiver.name(arguments) on a STRING, ARRAY, DICT or
// class instance is served by one of the four library objects that every
// Interpreter owns.
//
// Calling contract (the evaluator's side):
// - result is preset to NULL by the caller;
// - an empty argument list arrives as exactly one UNDEFINED argument, so a
//   method without parameters accepts exactly that;
// - true: the call succeeded and result holds its value (a method that does
//   not like its argument types answers true and leaves result NULL);
// - false: report lastError as a runtime error at the member's token. For
//   Lib_Class a false answer with an empty lastError means "not a library
//   method": go on to the instance's own members.
// lastError is cleared at the start of every call, so after a true answer it
// is empty.
//
// A string method may throw std::out_of_range("invalid string position")
// for a start position past the end of the text; it is meant to leave the
// evaluator and end the whole run. Array sizes beyond MaxContainerElements
// are reported as ordinary method errors instead of exhausting memory.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Value;

enum MethodCode : int32_t {
    MethodSubstr = 0,
    MethodFind = 1,
    MethodReplace = 2,
    MethodSize = 3,
    MethodResize = 4,
    MethodAppend = 5,
    MethodBegin = 6,
    MethodEnd = 7,
    MethodRbegin = 8,
    MethodRend = 9,
    MethodNext = 10,
    MethodGet = 11,
    MethodErase = 12,
    MethodInsert = 13,
    MethodClear = 14,
    MethodSplit = 15,
    MethodGetptr = 16,
    MethodRestore = 17,
    MethodRfind = 18,
    MethodTrim = 19,
    MethodLtrim = 20,
    MethodRtrim = 21,
    MethodLower = 22,
    MethodUpper = 23,
    MethodSort = 24,
    MethodSwap = 25,
    MethodCreate2d = 26,
    MethodCreate3d = 27,
};

// Largest element count a single resize/create2d/create3d may ask for
// (create2d/create3d count all their cells together).
inline constexpr int64_t MaxContainerElements = int64_t{1} << 24;

// A library's method names and their codes, built once for the process.
using MethodTable = std::map<std::string, MethodCode, std::less<>>;

class Lib {
public:
    virtual ~Lib() = default;

    // The base library knows no method and answers false.
    virtual bool CallMethod(const std::string& name, const Value& receiver, const std::vector<Value>& arguments,
                            Value& result);

    void SetError(std::string text) { lastError = std::move(text); }

    std::string lastError;
    // Only the names this library serves (shared by every interpreter).
    const MethodTable& methodCodes;

protected:
    explicit Lib(const MethodTable& codes) : methodCodes(codes) {}
    // The code of name, or false with "member <name> not found.\r\n" set.
    bool LookUpMethod(const std::string& name, MethodCode& code);
    // Sets "<name>() arguments number error\r\n" and answers false.
    bool CountError(const char* methodName);
    // An empty argument list: exactly one UNDEFINED argument.
    static bool NoArguments(const std::vector<Value>& arguments);
};

// Methods of STRING receivers. They never change the receiver's text.
class Lib_String : public Lib {
public:
    // Also seeds the constructing thread's script random generator with the
    // current time (see script_random.h).
    Lib_String();
    bool CallMethod(const std::string& name, const Value& receiver, const std::vector<Value>& arguments,
                    Value& result) override;
    // The same for a method already looked up in methodCodes.
    bool CallCode(MethodCode code, const Value& receiver, const std::vector<Value>& arguments, Value& result);
};

// Methods of ARRAY receivers; they change the shared storage in place.
// Lib_Array keeps the base CallMethod (which answers false): the evaluator
// calls CallArrayMethod directly, with the same contract.
class Lib_Array : public Lib {
public:
    Lib_Array();
    bool CallArrayMethod(const std::string& name, const Value& receiver, const std::vector<Value>& arguments,
                         Value& result);
    bool CallCode(MethodCode code, const Value& receiver, const std::vector<Value>& arguments, Value& result);
};

// Methods of DICT receivers, dict iterators included.
class Lib_Dict : public Lib {
public:
    Lib_Dict();
    bool CallMethod(const std::string& name, const Value& receiver, const std::vector<Value>& arguments,
                    Value& result) override;
    bool CallCode(MethodCode code, const Value& receiver, const std::vector<Value>& arguments, Value& result);
};

// The two library methods of class instances, _getptr and _restore. Any
// other name, and an instance without storage, answer false with an empty
// lastError.
class Lib_Class : public Lib {
public:
    Lib_Class();
    bool CallMethod(const std::string& name, const Value& receiver, const std::vector<Value>& arguments,
                    Value& result) override;
};
