/*
 * Turns a built-in function's name into the code stored on call nodes. A lookup table, built on
 * first use and never deleted, gives the Builtin; the code is that plus one, so 0 stays free to
 * mean undecided.
 */
#include "interpreter/builtin_codes.h"

#include <unordered_map>

namespace {

bool FindBuiltin(std::string_view name, Builtin& builtin) {
    static const auto* table = new std::unordered_map<std::string_view, Builtin>{
        {"print", Builtin::Print},
        {"sprintf", Builtin::Sprintf},
        {"printf", Builtin::Printf},
        {"__G__", Builtin::Globals},
        {"__ARGV__", Builtin::Arguments},
        {"_input", Builtin::Input},
        {"_getargv", Builtin::GetArgv},
        {"_copy", Builtin::Copy},
        {"_loadlib", Builtin::LoadLib},
        {"_freelib", Builtin::FreeLib},
        {"_calllib", Builtin::CallLib},
        {"_createthread", Builtin::CreateThread},
        {"_createlock", Builtin::CreateLock},
        {"_lock", Builtin::Lock},
        {"_unlock", Builtin::Unlock},
        {"_len", Builtin::Len},
        {"_str", Builtin::Str},
        {"_int", Builtin::Int},
        {"_float", Builtin::Float},
        {"_type", Builtin::Type},
        {"_fun", Builtin::Fun},
    };
    auto found = table->find(name);
    if (found == table->end()) return false;
    builtin = found->second;
    return true;
}

}  // namespace

uint8_t BuiltinCodeOf(std::string_view name) {
    Builtin builtin;
    // For example, "print" is Builtin::Print (0) and gets code 1, and "_fun" (20) gets 21. A name
    // not in the table, matched by exact bytes, gets kNoBuiltin.
    return FindBuiltin(name, builtin) ? static_cast<uint8_t>(static_cast<uint8_t>(builtin) + 1) : kNoBuiltin;
}
