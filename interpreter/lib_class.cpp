#include "interpreter/lib.h"
#include "interpreter/lib_support.h"

namespace {

const MethodTable& ClassMethods() {
    // Built on first use, thread-safely; kept for the process.
    static const auto* table = new MethodTable{{"_getptr", MethodGetptr}, {"_restore", MethodRestore}};
    return *table;
}

}  // namespace

Lib_Class::Lib_Class() : Lib(ClassMethods()) {}

bool Lib_Class::CallMethod(const std::string& name, const Value& receiver, const std::vector<Value>& arguments,
                           Value& result) {
    lastError.clear();
    // Every instance method call passes here first; the library's own names
    // all begin with "_", so the instance's members are let through cheaply.
    if (name.empty() || name[0] != '_') return false;
    auto found = methodCodes.find(name);
    if (found == methodCodes.end()) return false;
    if (found->second == MethodGetptr) {
        if (!NoArguments(arguments)) return CountError("getptr");
        if (!receiver.dict()) return false;
        lib_support::SetStorageHandle(result, receiver.dict());
        return true;
    }
    if (arguments.size() != 1) return CountError("restore");
    if (!receiver.dict()) return false;
    lib_support::RestoreDict(arguments[0], result, ValueType::Class);
    return true;
}
