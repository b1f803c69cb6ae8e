#include "interpreter/native_library.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <random>

#include "interpreter/embedding.h"
#include "interpreter/interpreter.h"
#include "interpreter/make_value.h"
#include "interpreter/native_handles.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/value_attributes.h"

namespace {

using CreateParams = void* (*)(int32_t);
using AddInt = void (*)(void*, int64_t);
using AddDouble = void (*)(void*, double);
using AddString = void (*)(void*, const char*, int64_t);
using AddPointer = void (*)(void*, const void*);
using LibraryFunction = const NativeResult* (*)(void*);
using DeleteParams = void (*)(const void*);

// A loaded module's one HANDLE token, and the loads that token still stands
// for: each holds a load of the module, the last one the handle's own.
struct LoadedModule {
    const void* token;
    std::size_t loads;
};

// The library search folder, the loaded modules, and the function
// definitions handed to libraries with the context that owns them, so a
// callback never runs a definition whose run has ended.
struct ModuleRegistry {
    std::mutex lock;
    std::string folder;  // of the last path that had one, with its separator
    std::map<void*, LoadedModule> modules;
    std::map<const void*, std::weak_ptr<ProgramContext>> callbacks;
    std::size_t pruneCallbacksAt = 64;
};

// Never destroyed: libraries may call back during exit.
ModuleRegistry& Modules() {
    static auto* registry = new ModuleRegistry;
    return *registry;
}

// The handle's own load; unloading waits for the calls made through it.
void CloseModule(void* module) { dlclose(module); }

// The parameter-record contract's own exports, never called as functions.
bool IsContractExport(const std::string& name) {
    static const char* const names[] = {"create_params", "add_int", "add_double",
                                        "add_string",    "add_ptr", "delete_params"};
    for (const char* contract : names) {
        if (name == contract) return true;
    }
    return false;
}

void RememberCallback(const void* definition, const std::shared_ptr<ProgramContext>& context) {
    ModuleRegistry& registry = Modules();
    std::lock_guard<std::mutex> hold(registry.lock);
    if (registry.callbacks.size() >= registry.pruneCallbacksAt) {
        std::erase_if(registry.callbacks, [](const auto& entry) { return entry.second.expired(); });
        registry.pruneCallbacksAt = std::max<std::size_t>(64, registry.callbacks.size() * 2);
    }
    registry.callbacks[definition] = context;
}

std::shared_ptr<ProgramContext> FindCallback(const void* definition) {
    ModuleRegistry& registry = Modules();
    std::lock_guard<std::mutex> hold(registry.lock);
    auto found = registry.callbacks.find(definition);
    return found == registry.callbacks.end() ? nullptr : found->second.lock();
}

bool IsPlainFunction(const Value& value) {
    const int index = FindAttribute(value.attributes(), "func_type");
    return index >= 0 && value.attributes()[static_cast<size_t>(index)].text == "func";
}

template <typename Function>
Function Export(void* module, const char* name) {
    return reinterpret_cast<Function>(dlsym(module, name));
}

template <typename Number>
Number ReadNumber(const void* data) {
    Number number;
    std::memcpy(&number, data, sizeof number);
    return number;
}

// Item data that is missing reads as UNDEFINED rather than being followed.
Value ItemValue(const NativeResultItem& item) {
    if (!item.data) return Value();
    switch (static_cast<NativeItemType>(item.type)) {
        case NativeItemType::Int:
            return MakeIntValue(ReadNumber<int32_t>(item.data));
        case NativeItemType::String:
            return Value(std::string(static_cast<const char*>(item.data), item.length > 0 ? item.length : 0));
        case NativeItemType::Float:
            return MakeFloatValue(ReadNumber<double>(item.data));
        case NativeItemType::Pointer:
            return MakePointerValue(ReadNumber<const void*>(item.data));
    }
    return Value();
}

std::string TemporaryScriptName() {
    thread_local std::minstd_rand generator{std::random_device{}()};
    return "temp" + std::to_string(generator()) + std::to_string(generator());
}

}  // namespace

Value LoadNativeLibrary(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return MakePointerValue(nullptr);
    ModuleRegistry& registry = Modules();
    const size_t cut = path.find_last_of("/\\");
    std::string folder;
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        if (cut != std::string::npos) registry.folder = path.substr(0, cut + 1);
        folder = registry.folder;
    }
    void* module = nullptr;
    if (cut == std::string::npos && !folder.empty()) module = dlopen((folder + path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return MakePointerValue(nullptr);
    // The platform answers a module already loaded with the same module, and
    // so does this: its token, one more load counted.
    std::lock_guard<std::mutex> hold(registry.lock);
    const auto loaded = registry.modules.find(module);
    if (loaded != registry.modules.end()) {
        ++loaded->second.loads;
        return MakePointerValue(loaded->second.token);
    }
    Value handle = MakeNativeHandle(module, NativeHandleKind::Library, CloseModule);
    registry.modules.emplace(module, LoadedModule{handle.handle(), 1});
    return handle;
}

void FreeNativeLibrary(const Value& handle) {
    // Held until the registry is let go: the last load closes outside it.
    const std::shared_ptr<void> use = FindNativeHandle(handle, NativeHandleKind::Library);
    if (!use) return;
    ModuleRegistry& registry = Modules();
    std::lock_guard<std::mutex> hold(registry.lock);
    const auto loaded = registry.modules.find(use.get());
    if (loaded == registry.modules.end() || loaded->second.token != handle.handle()) return;
    if (loaded->second.loads > 1) {
        --loaded->second.loads;
        dlclose(use.get());
        return;
    }
    registry.modules.erase(loaded);
    ReleaseNativeHandle(handle, NativeHandleKind::Library);
}

bool CallLibraryFunction(const std::vector<Value>& arguments, Value& result) {
    if (arguments.size() < 2) return false;
    // Holding the owner keeps the library loaded for the call, even when the
    // script frees it meanwhile.
    const std::shared_ptr<void> use = FindNativeHandle(arguments[0], NativeHandleKind::Library);
    if (!use) return false;
    void* module = use.get();
    const auto create = Export<CreateParams>(module, "create_params");
    if (!create) return false;
    const auto addInt = Export<AddInt>(module, "add_int");
    const auto addDouble = Export<AddDouble>(module, "add_double");
    const auto addString = Export<AddString>(module, "add_string");
    const auto addPointer = Export<AddPointer>(module, "add_ptr");
    const auto remove = Export<DeleteParams>(module, "delete_params");
    const Value& name = arguments[1];
    const bool callable = name.type == ValueType::String && !IsContractExport(name.text());
    const auto function = callable ? Export<LibraryFunction>(module, name.text().c_str()) : nullptr;
    if (!function) return true;

    // Refuse before anything is called when an argument needs a missing export.
    int32_t count = static_cast<int32_t>(arguments.size() - 2);
    bool passesFunction = false;
    for (size_t k = 2; k < arguments.size(); ++k) {
        const Value& argument = arguments[k];
        const bool missing =
            (argument.type == ValueType::Int && !addInt) || (argument.type == ValueType::Float && !addDouble) ||
            (argument.type == ValueType::String && !addString) || (argument.type == ValueType::Handle && !addPointer);
        if (missing) return true;
        if (IsPlainFunction(argument)) passesFunction = true;
    }
    if (passesFunction) ++count;

    void* params = create(count);
    for (size_t k = 2; k < arguments.size(); ++k) {
        const Value& argument = arguments[k];
        switch (argument.type) {
            case ValueType::Int:
                addInt(params, argument.integer());
                break;
            case ValueType::Float:
                addDouble(params, argument.real());
                break;
            case ValueType::String:
                addString(params, argument.text().c_str(), static_cast<int64_t>(argument.text().size()));
                break;
            case ValueType::Handle:
                // A function value is live and keeps its context alive: the callback
                // may use that context for as long as something else does too.
                if (IsPlainFunction(argument) && argument.handle()) {
                    const auto* definition = static_cast<const AstNode*>(argument.handle());
                    if (definition->owner) RememberCallback(definition, definition->owner->shared_from_this());
                }
                addPointer(params, argument.handle());
                break;
            default:  // counted, but nothing crosses for it
                break;
        }
    }
    if (passesFunction) addPointer(params, reinterpret_cast<const void*>(&NativeCallbackEntry));

    const NativeResult* answer = nullptr;
    {
        WaitOutsideInterpreter outside;
        answer = function(params);
    }
    const int32_t items = answer && answer->items ? answer->count : 0;
    MakeArray(result, items > 0 ? items : 0);
    if (items > 0) {
        std::vector<Value>& elements = result.array()->elements;
        for (int32_t k = 0; k < items; ++k) elements[static_cast<size_t>(k)] = ItemValue(answer->items[k]);
    }
    if (remove) {
        remove(params);
        remove(answer);
    }
    return true;
}

extern "C" void NativeCallbackEntry(const NativeResult* record) {
    if (!record || record->count <= 0 || !record->items) return;
    const NativeResultItem& first = record->items[0];
    if (first.type != static_cast<int32_t>(NativeItemType::Pointer) || !first.data) return;
    const void* definition = ReadNumber<const void*>(first.data);
    HoldInterpreter hold;
    // Holding the context keeps the definition's nodes alive for the call.
    std::shared_ptr<ProgramContext> context;
    try {
        context = FindCallback(definition);
        if (!context) return;
        // A callback of an ended or stopped run does not run.
        RunCallbackScope callback(context->run);
        if (!callback.Admitted()) return;

        std::vector<Value> programArguments;
        programArguments.emplace_back();
        MakeFunctionValue(programArguments.back(), definition, LastingAttributes({{"func_type", "func"}}));
        for (int32_t k = 1; k < record->count; ++k) {
            const NativeResultItem& item = record->items[k];
            if (item.type == static_cast<int32_t>(NativeItemType::String)) programArguments.push_back(ItemValue(item));
        }
        Value globals = context->run ? context->run->Globals() : Value();
        if (globals.type != ValueType::Dict) globals = CurrentProgramGlobals();
        RunScriptText(CallbackProgramText(programArguments.size() - 1), std::string(), programArguments, globals,
                      TemporaryScriptName());
    } catch (const std::exception& failure) {
        // A library's callback never ends the process; its failure is the run's.
        ReportThreadFailure(context ? context->run.get() : CurrentRun(), failure);
    } catch (...) {
        // Nothing escapes into the library.
    }
}
