/*
 * Shared parts of the method libraries: the base CallMethod serves no method, LookUpMethod maps a
 * name through the library's own table, and CountError sets lastError before answering false.
 */
#include "interpreter/lib.h"

#include "interpreter/value.h"

bool Lib::CallMethod(const std::string& name, const Value& receiver, const std::vector<Value>& arguments,
                     Value& result) {
    return false;
}

bool Lib::LookUpMethod(const std::string& name, MethodCode& code) {
    auto found = methodCodes.find(name);
    if (found == methodCodes.end()) {
        SetError("member " + name + " not found.\r\n");
        return false;
    }
    code = found->second;
    return true;
}

bool Lib::CountError(const char* methodName) {
    SetError(std::string(methodName) + "() arguments number error\r\n");
    return false;
}

bool Lib::NoArguments(const std::vector<Value>& arguments) {
    // A call written with no arguments arrives as one UNDEFINED value, so one real argument also
    // fails this test.
    return arguments.size() == 1 && arguments[0].type == ValueType::Undefined;
}
