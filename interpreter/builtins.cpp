// The built-in functions: printing, formatted output, conversions, program
// arguments and globals, input, deep copies and native functions.

#include <cerrno>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "interpreter/builtin_codes.h"
#include "interpreter/format_printf.h"
#include "interpreter/host_hooks.h"
#include "interpreter/interpreter.h"
#include "interpreter/make_value.h"
#include "interpreter/native_hook.h"
#include "interpreter/native_library.h"
#include "interpreter/run_control.h"
#include "interpreter/script_threads.h"
#include "interpreter/value_attributes.h"
#include "interpreter/value_operators.h"

namespace {

// Arrays, dicts and classes are the values DeepCopy walks; every other value is copied by plain
// assignment.
bool IsContainer(const Value& value) {
    return value.type == ValueType::Array || value.type == ValueType::Dict || value.type == ValueType::Class;
}

// The address of the storage a container shares, used to spot a container met again inside itself.
// Any non-array, class included, reads dict(). A null result is never put into the open sets, so a
// container without storage is never taken for a cycle.
const void* StorageOf(const Value& value) {
    return value.type == ValueType::Array ? static_cast<const void*>(value.array())
                                          : static_cast<const void*>(value.dict());
}

// Resets out first, so nothing left in out from before survives next to the new text.
void SetString(Value& out, std::string text) {
    ValueReset(out);
    out.SetText(std::move(text));
}

void SetInt(Value& out, int64_t number) {
    ValueReset(out);
    out.SetInteger(number);
}

// Leading blanks, an optional sign, then digits up to the first other byte;
// 0 without digits, the nearest limit on overflow.
int64_t TextToInteger(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// The classic-locale text-to-double conversion; 0.0 when nothing converts.
double TextToDouble(const std::string& text) { return strtod_l(text.c_str(), nullptr, ClassicLocale()); }

}  // namespace

// Collects the pieces of one printed value and hands them on at once.
// Containers are walked with an explicit stack, so nesting of any depth
// prints; a container met again inside itself prints as "[...] " or
// "{...} " instead of without end.
class Interpreter::PrintWriter {
public:
    // Holds the interpreter only to call its Output, so the writer must not outlive it.
    explicit PrintWriter(Interpreter& interpreter) : interpreter_(interpreter) {}
    // Whatever is still pending, such as the final "\n" of print, goes out when the writer leaves
    // scope.
    ~PrintWriter() { Flush(); }
    PrintWriter(const PrintWriter&) = delete;
    PrintWriter& operator=(const PrintWriter&) = delete;

    // With nothing pending, Output is not called at all.
    void Flush() {
        if (pending_.empty()) return;
        interpreter_.Output(pending_);
        pending_.clear();
    }

    // Output is sent in pieces of at least kFlushSize bytes, so printing a huge container never
    // buffers it whole.
    void Append(std::string_view text) {
        pending_.append(text);
        if (pending_.size() >= kFlushSize) Flush();
    }

    // A top-level string prints bare, while Element puts strings inside containers in quotes. A
    // class goes to Scalar and prints as its address.
    void TopLevel(const Value& value) {
        if (value.type == ValueType::String) {
            Append(value.text());
            Append(" ");
        } else if (value.type == ValueType::Array || value.type == ValueType::Dict) {
            Container(value);
        } else {
            Scalar(value);
        }
    }

    // Each Open is a container still being printed. Its count is both the next array index and the
    // test that puts ", " before every element but the first. Tracing [1, [2]] gives "[1 , [2 ] ]
    // ".
    void Container(const Value& root) {
        std::vector<Open> stack;
        std::unordered_set<const void*> open;
        Begin(root, stack, open);
        while (!stack.empty()) {
            // Element and Begin may push onto stack and reallocate it. That is why each branch
            // uses top only before that call and then continues, reading stack.back() afresh.
            Open& top = stack.back();
            const Value& container = *top.container;
            if (container.type == ValueType::Array) {
                // The size is read again at every step, and an array without storage counts as
                // empty.
                const size_t count = container.array() ? container.array()->elements.size() : 0;
                if (top.count < count) {
                    const Value& element = container.array()->elements[top.count];
                    if (top.count++ > 0) Append(", ");
                    Element(element, stack, open);
                    continue;
                }
                Append("] ");
            } else {
                if (container.dict() && top.next != container.dict()->pairs.end()) {
                    const auto& pair = *top.next++;
                    if (top.count++ > 0) Append(", ");
                    Key(pair.first);
                    Append(": ");
                    Element(pair.second, stack, open);
                    continue;
                }
                Append("} ");
            }
            // Erasing the storage on close means the same container reached again as a sibling
            // prints in full. Only one met while it is still open prints as "[...] ".
            open.erase(StorageOf(container));
            stack.pop_back();
        }
    }

private:
    static constexpr size_t kFlushSize = 64 * 1024;

    // next is used only for a dict or class. Begin sets it to the first pair when there is
    // storage.
    struct Open {
        const Value* container;
        size_t count = 0;
        ValueMap::const_iterator next;
    };

    // Writes the opening bracket, records the storage as open and pushes the container. Its
    // elements are emitted later by Container's loop, not here.
    void Begin(const Value& container, std::vector<Open>& stack, std::unordered_set<const void*>& open) {
        Open entry{&container, 0, {}};
        if (container.type == ValueType::Array) {
            Append("[");
        } else {
            Append("{");
            if (container.dict()) entry.next = container.dict()->pairs.begin();
        }
        if (StorageOf(container)) open.insert(StorageOf(container));
        stack.push_back(entry);
    }

    // A nested array or dict whose storage is on the open chain gets the marker instead of a new
    // entry, which is what stops a self-holding container from printing forever.
    void Element(const Value& value, std::vector<Open>& stack, std::unordered_set<const void*>& open) {
        if (value.type == ValueType::Array || value.type == ValueType::Dict) {
            if (StorageOf(value) && open.contains(StorageOf(value))) {
                Append(value.type == ValueType::Array ? "[...] " : "{...} ");
            } else {
                Begin(value, stack, open);
            }
        } else if (value.type == ValueType::String) {
            Quoted(value.text());
        } else {
            Scalar(value);
        }
    }

    // An array or dict used as a key prints as its storage address, never its contents, so keys
    // are never walked.
    void Key(const Value& key) {
        switch (key.type) {
            case ValueType::Array:
                Append("<array ");
                Append(PointerText(key.array()));
                Append("> ");
                break;
            case ValueType::Dict:
                Append("<dict ");
                Append(PointerText(key.dict()));
                Append("> ");
                break;
            case ValueType::String:
                Quoted(key.text());
                break;
            default:
                Scalar(key);
                break;
        }
    }

    // The text is put between double quotes as it stands, followed by a space.
    void Quoted(const std::string& text) {
        Append("\"");
        Append(text);
        Append("\" ");
    }

    // Every form but those of STRING, ARRAY and DICT.
    void Scalar(const Value& value) {
        // Any type not listed here prints nothing.
        switch (value.type) {
            case ValueType::Undefined:
                Append("<undefined> ");
                break;
            case ValueType::Null:
                Append("<null> ");
                break;
            case ValueType::Int:
                Append(IntegerText(value.integer()));
                Append(" ");
                break;
            case ValueType::Float:
                Append(FixedText(value.real()));
                Append(" ");
                break;
            case ValueType::Handle:
                Append(PointerText(value.handle()));
                Append(" ");
                break;
            case ValueType::Class:
                Append("<class ");
                Append(PointerText(value.dict()));
                Append("> ");
                break;
            default:
                break;
        }
    }

    Interpreter& interpreter_;
    std::string pending_;
};

void Interpreter::PrintContainer(const Value& value) {
    // The writer's destructor flushes the output when this method returns.
    PrintWriter writer(*this);
    writer.Container(value);
}

void Interpreter::CallBuiltin(const AstNode* node, Value& out) {
    // The prepare pass normally fixes the code. A node it never saw is looked up by name on each
    // call instead.
    uint8_t code = node->facts.builtin;
    if (code == kBuiltinUndecided) code = BuiltinCodeOf(node->token.text);
    // A name that is no built-in leaves out untouched.
    if (code == kNoBuiltin) return;
    // Undoes the plus one of BuiltinCodeOf.
    const auto builtin = static_cast<Builtin>(code - 1);
    const NodeList& arguments = node->arguments();
    switch (builtin) {
        case Builtin::Print: {
            PrintWriter writer(*this);
            for (const AstNode* argument : arguments) {
                // Earlier output goes out before a later argument can report.
                writer.Flush();
                // EvalForReading may return a reference into scratch, so scratch lives until
                // TopLevel has used the value.
                Value scratch;
                writer.TopLevel(EvalForReading(argument, scratch));
            }
            // print with no arguments writes nothing, not even a newline.
            if (!arguments.empty()) writer.Append("\n");
            return;
        }
        case Builtin::Printf:
        case Builtin::Sprintf:
            BuiltinPrintf(node, builtin == Builtin::Sprintf, out);
            return;
        case Builtin::Len:
            BuiltinConversion(node, "len", out);
            return;
        case Builtin::Str:
            BuiltinConversion(node, "str", out);
            return;
        case Builtin::Int:
            BuiltinConversion(node, "int", out);
            return;
        case Builtin::Float:
            BuiltinConversion(node, "float", out);
            return;
        case Builtin::Type:
            BuiltinConversion(node, "type", out);
            return;
        case Builtin::GetArgv:
            BuiltinGetArgv(node, out);
            return;
        case Builtin::Input:
            BuiltinInput(node, out);
            return;
        case Builtin::Copy:
            // _copy with any other number of arguments does nothing and leaves out as it was.
            if (arguments.size() == 1) {
                Value source;
                Eval(arguments[0], source);
                DeepCopy(source, out);
            }
            return;
        case Builtin::Fun:
            BuiltinNativeFunction(node, out);
            return;
        // Nothing is done here for these codes; out stays as it was.
        case Builtin::Globals:
        case Builtin::Arguments:
            return;
        case Builtin::LoadLib:
        case Builtin::FreeLib:
        case Builtin::CallLib:
        case Builtin::CreateThread:
        case Builtin::CreateLock:
        case Builtin::Lock:
        case Builtin::Unlock:
            // The call's name is passed on, and the handler tells the seven built-ins apart by
            // that text.
            BuiltinThreadsAndLibraries(node, node->token.text, out);
            return;
    }
}

void Interpreter::BuiltinPrintf(const AstNode* node, bool toText, Value& out) {
    const NodeList& arguments = node->arguments();
    // sprintf's result starts as the empty text, so every early return below leaves sprintf
    // returning "".
    if (toText) SetString(out, std::string());
    if (arguments.empty()) {
        ReportError(toText ? "sprintf() arguments number error\r\n" : "printf() arguments number error\r\n",
                    node->token);
        return;
    }
    Value formatScratch;
    const Value& formatValue = EvalForReading(arguments[0], formatScratch);
    // With a format that is not a string, printf reports an error while sprintf just returns "".
    if (formatValue.type != ValueType::String) {
        if (!toText) ReportError("printf() argument type error\r\n", node->token);
        return;
    }
    // A share of the text: later arguments may assign the variable it came from.
    const Value format = formatValue;
    std::vector<Value> values;
    values.reserve(arguments.size() - 1);
    // A value that landed in scratch is moved, and one read in place is copied. Either way each
    // value is held on its own and outlives the arguments evaluated after it.
    for (size_t position = 1; position < arguments.size(); ++position) {
        Value scratch;
        const Value& value = EvalForReading(arguments[position], scratch);
        if (&value == &scratch) {
            values.push_back(std::move(scratch));
        } else {
            values.push_back(value);
        }
    }
    // printf with no values writes the format exactly as it is, without FormatPrintf, so
    // printf("100%") prints "100%".
    if (!toText && values.empty()) {
        OutputText("%s", format.text());
        return;
    }
    FormattedText formatted = FormatPrintf(format.text(), values);
    // On a formatting error nothing is written, and sprintf keeps its "" result.
    if (!formatted.error.empty()) {
        ReportError(formatted.error, node->token);
        return;
    }
    if (toText) {
        out.MutableText() = std::move(formatted.text);
    } else {
        OutputText("%s", formatted.text);
    }
}

// One routine serves _len, _type, _str, _int and _float, told apart by name. Each takes exactly
// one argument.
void Interpreter::BuiltinConversion(const AstNode* node, std::string_view name, Value& out) {
    const std::string label(name);
    if (node->arguments().size() != 1) {
        ReportError(label + "() takes only 1 argument.\r\n", node->token);
        return;
    }
    const AstNode* argument = node->arguments()[0];
    // Used for a type the conversion has no rule for: out is cleared and an error such as "object
    // has no _int()" is reported.
    const auto refuse = [&] {
        ValueReset(out);
        ReportError("object has no _" + label + "()\r\n", node->token);
    };
    // _len and _type only read their argument in place and never keep it.
    if (name == "len" || name == "type") {
        Value scratch;
        const Value& value = EvalForReading(argument, scratch);
        if (name == "type") {
            SetString(out, std::string(ValueTypeName(value.type)));
        } else {
            BuiltinLength(value, node->token, out);
        }
        return;
    }

    // A value _str, _int or _float makes anew is made from the argument as
    // read; one of their own type goes back as Eval gives it (a read in place
    // has no effects, so Eval may read it once more).
    Value scratch;
    const Value* value = &EvalForReading(argument, scratch);
    const ValueType type = value->type;
    // madeAnew is true when this conversion builds a new value from the argument. For example,
    // _int("42") reads the string in place, while _int(7) hands the 7 back as it is. Any other
    // type, an array given to _str say, also lands in out and is then refused.
    const bool madeAnew = name == "str"
                              ? type == ValueType::Int || type == ValueType::Float || type == ValueType::Handle
                          : name == "int" ? type == ValueType::String || type == ValueType::Float
                                          : type == ValueType::String || type == ValueType::Int;
    if (!madeAnew) {
        if (value == &scratch) {
            out = std::move(scratch);
        } else {
            Eval(argument, out);
        }
        // From here on, a value that was not made anew is read from out. Its own-type case leaves
        // out unchanged.
        value = &out;
    }
    if (name == "str") {
        switch (value->type) {
            case ValueType::String:
                break;
            case ValueType::Int:
                SetString(out, IntegerText(value->integer()));
                break;
            case ValueType::Float:
                SetString(out, FloatText(value->real()));
                break;
            case ValueType::Handle:
                SetString(out, PointerText(value->handle()));
                break;
            default:
                refuse();
                break;
        }
    } else if (name == "int") {
        switch (value->type) {
            case ValueType::Int:
                break;
            case ValueType::String:
                SetInt(out, TextToInteger(value->text()));
                break;
            case ValueType::Float:
                // The integer comes from the leading digits of the text FloatText writes, so a
                // text such as "3.9" gives 3.
                SetInt(out, TextToInteger(FloatText(value->real())));
                break;
            default:
                refuse();
                break;
        }
    } else {
        double number = 0.0;
        switch (value->type) {
            case ValueType::Float:
                // out already holds the float.
                return;
            case ValueType::String:
                number = TextToDouble(value->text());
                break;
            case ValueType::Int:
                // An integer becomes a float through its decimal text, for example 7 gives "7" and
                // then 7.0.
                number = TextToDouble(IntegerText(value->integer()));
                break;
            default:
                refuse();
                return;
        }
        ValueReset(out);
        out.SetReal(number);
    }
}

// A string's length counts bytes. An array or dict without storage has length 0. Every other type
// has no length, and false is returned.
bool Interpreter::LengthOf(const Value& value, int64_t& length) {
    switch (value.type) {
        case ValueType::Array:
            length = value.array() ? static_cast<int64_t>(value.array()->elements.size()) : 0;
            return true;
        case ValueType::Dict:
            length = value.dict() ? static_cast<int64_t>(value.dict()->pairs.size()) : 0;
            return true;
        case ValueType::String:
            length = static_cast<int64_t>(value.text().size());
            return true;
        default:
            return false;
    }
}

// On a type without a length, out is cleared and an error is reported.
void Interpreter::BuiltinLength(const Value& value, const NodeToken& token, Value& out) {
    int64_t length;
    if (LengthOf(value, length)) {
        SetInt(out, length);
        return;
    }
    ValueReset(out);
    ReportError("object has no _len()\r\n", token);
}

void Interpreter::BuiltinGetArgv(const AstNode* node, Value& out) {
    // With no argument, or with more than one, the global "__ARGV__" is read. With one string
    // argument, that string names the global.
    std::string key = "__ARGV__";
    if (node->arguments().size() == 1) {
        Value name;
        Eval(node->arguments()[0], name);
        // A name that is not a string leaves out untouched.
        if (name.type != ValueType::String) return;
        key = name.TakeText();
    }
    if (key == "__G__") {
        // "__G__" is read as a variable of the program frame, not through FindGlobalValue.
        out = FindFrameVariable(ProgramFrame(frames), "__G__");
        // Marks where it came from, so that _getargv("__G__")[k] = v writes the
        // global k from any frame.
        out.ShareExtras(LastingAttributes({{"name", "__G__"}, {"global", "0"}}));
        return;
    }
    out = FindGlobalValue(key);
}

void Interpreter::BuiltinInput(const AstNode* node, Value& out) {
    // A call with arguments does nothing.
    if (!node->arguments().empty()) return;
    if (RequestHookFunction hook = RequestHook.load(std::memory_order_acquire)) {
        // When a request hook is set, it is given the call's line number as text and its reply
        // becomes the result, so stdin is not read.
        SetString(out, hook(std::to_string(node->token.line)));
        return;
    }
    // fgets keeps at most 1023 bytes and the newline if it fits. The rest of a longer line is left
    // for the next call, and end of input or a read error gives "".
    char line[1024];
    bool read = false;
    {
        // The blocking read happens only inside this scope, and out is written after the scope
        // ends.
        WaitOutsideInterpreter outside;
        read = std::fgets(line, sizeof line, stdin) != nullptr;
    }
    SetString(out, read ? std::string(line) : std::string());
}

void Interpreter::BuiltinNativeFunction(const AstNode* node, Value& out) {
    // The result is null even when there are no arguments or no dispatcher is set.
    out.type = ValueType::Null;
    if (node->arguments().empty()) return;
    std::vector<Value> arguments;
    // The reserve keeps each earlier argument in place while later ones are added.
    arguments.reserve(node->arguments().size());
    for (const AstNode* argument : node->arguments()) {
        arguments.emplace_back();
        Eval(argument, arguments.back());
    }
    if (NativeDispatchFunction dispatch = NativeFunctionDispatcher.load(std::memory_order_acquire)) {
        RunNativeFunction(dispatch, arguments, out);
    }
}

void Interpreter::RunNativeFunction(NativeDispatchFunction entry, std::vector<Value>& arguments, Value& out) {
    // A null entry is skipped, but NoticeRunStop is still checked after it.
    if (entry) entry(arguments, out, program.baseFolder);
    NoticeRunStop();
}

void Interpreter::BuiltinThreadsAndLibraries(const AstNode* node, std::string_view name, Value& out) {
    // The stop state is checked before anything else, and a halted run does nothing at all.
    NoticeRunStop();
    if (halted_) return;
    const NodeList& arguments = node->arguments();
    if (name == "_createthread") {
        if (arguments.empty()) {
            ReportError("not found thread function name.", node->token);
            return;
        }
        Value function;
        Eval(arguments[0], function);
        // An error while evaluating the function argument ends the call without a further report.
        if (!errorLog.empty()) return;
        const int typeIndex = FindAttribute(function.attributes(), "func_type");
        // A handle whose func_type is something other than "func" gets its own error. A value
        // failing any other check below gets "not found thread function name."
        if (function.type == ValueType::Handle && typeIndex >= 0 &&
            function.attributes()[static_cast<size_t>(typeIndex)].text != "func") {
            ReportError("error function type for thread.", node->token);
            return;
        }
        // A function value keeps its definition's context alive, whichever run
        // parsed it; the thread runs on that context.
        const auto* definition = static_cast<const AstNode*>(function.handle());
        if (function.type != ValueType::Handle || typeIndex < 0 || !definition || !definition->owner ||
            definition->kind != NodeKind::FunctionDefNode) {
            ReportError("not found thread function name.", node->token);
            return;
        }
        // shared_from_this on both owners keeps the definition's context and the caller's context
        // alive for the thread. The remaining arguments go as nodes, not as values. out becomes 1
        // when the thread started and 0 otherwise.
        const bool started = StartScriptThread(definition->owner->shared_from_this(), node->owner->shared_from_this(),
                                               definition, NodeList(arguments.begin() + 1, arguments.end()), frames);
        SetInt(out, started ? 1 : 0);
    } else if (name == "_createlock") {
        out = CreateScriptLock(*program.context);
    } else if (name == "_lock" || name == "_unlock") {
        const bool locking = name == "_lock";
        if (arguments.size() != 1) {
            ReportError(locking ? "lock() takes only 1 argument.\r\n" : "unlock() takes only 1 argument.\r\n",
                        node->token);
            return;
        }
        Value handle;
        Eval(arguments[0], handle);
        // A handle that names no lock does nothing.
        const std::shared_ptr<ScriptLock> lock = FindScriptLock(handle);
        if (!lock) return;
        if (!locking) {
            lock->Release();
        } else if (!lock->Acquire(StopRequested)) {
            NoticeRunStop();
        }
    } else if (name == "_loadlib" || name == "_freelib") {
        // With any other number of arguments nothing is done. _loadlib also ignores an argument
        // that is not a string.
        if (arguments.size() != 1) return;
        Value argument;
        Eval(arguments[0], argument);
        if (name == "_loadlib") {
            if (argument.type == ValueType::String) out = LoadNativeLibrary(argument.text());
        } else {
            FreeNativeLibrary(argument);
        }
    } else if (name == "_calllib") {
        // Every argument, the first one too, is evaluated in order and passed on as a value.
        std::vector<Value> values(arguments.size());
        for (size_t k = 0; k < arguments.size(); ++k) Eval(arguments[k], values[k]);
        out.type = ValueType::Null;
        CallLibraryFunction(values, out);
        NoticeRunStop();
    }
}

// A non-container is simply assigned. A container is rebuilt level by level, and a class keeps its
// Class type and attributes.
void Interpreter::DeepCopy(const Value& source, Value& target) {
    if (!IsContainer(source)) {
        target = source;
        return;
    }
    // An explicit stack instead of recursion, so any depth copies; the copies
    // of the containers being copied are kept by their source storage, so a
    // container that holds itself gives a copy that holds itself.
    //
    // A long copy lets waiting threads have their turns, at points where no
    // dict is half copied (its position would not outlive their changes).
    // Meanwhile the sources are held by the jobs and read afresh at every
    // step, and the copy is made apart from `target`, so that whatever they
    // change, the copy reads and writes only live storage.
    struct Job {
        // A held copy of the source value, kept so that its storage stays alive while other
        // threads run.
        Value source;
        Value* target;
        size_t next = 0;
        // The copy stops at the smaller of this and the array's size at each step, so an array
        // that grows or shrinks during a yield is never read past its end.
        size_t length = 0;  // of an array, as the copy began
        ValueMap::const_iterator pair{};
    };
    std::vector<Job> stack;
    std::unordered_map<const void*, Value*> open;
    // Counts dict and class jobs on the stack. The thread may yield only when it is zero.
    size_t dictsOpen = 0;

    const auto begin = [&](const Value& from, Value& into) {
        Job job{from, &into};
        if (from.type == ValueType::Array) {
            job.length = from.array() ? from.array()->elements.size() : 0;
            // Filled as it goes, so that a copy cut short by Stop is freed fast.
            MakeArray(into, 0);
            // The reserve fixes the element addresses: a nested job points into these elements,
            // and no more than length are ever added.
            into.array()->elements.reserve(job.length);
        } else {
            MakeDict(into);
            into.type = from.type;
            // Only dicts and classes get the source's attributes merged into the copy.
            MergeAttributes(into, from);
            if (from.dict()) job.pair = from.dict()->pairs.begin();
            ++dictsOpen;
        }
        // Maps source storage to the copy under construction, for as long as that container's job
        // is open.
        if (StorageOf(from)) open.emplace(StorageOf(from), &into);
        stack.push_back(std::move(job));
    };
    // A container still open on the stack is assigned from its copy under construction. One
    // already finished is copied again, so an array holding the same inner array twice gives two
    // separate inner copies.
    const auto copy = [&](const Value& from, Value& into) {
        if (!IsContainer(from)) {
            into = from;
            return;
        }
        auto seen = StorageOf(from) ? open.find(StorageOf(from)) : open.end();
        if (seen != open.end()) {
            into = *seen->second;
        } else {
            begin(from, into);
        }
    };

    Value made;
    // The copy is built in made and moved into target only at the end.
    begin(source, made);
    // A stopped run never sees the copy: a large one ends early then.
    constexpr size_t kCheckInterval = 4096;
    for (size_t steps = 1; !stack.empty(); ++steps) {
        // Every 4096 steps the copy checks for a stop request, and yields only while no dict is
        // half copied.
        if (steps % kCheckInterval == 0) {
            if (StopRequested()) break;
            if (dictsOpen == 0 && InterpreterSwitchWanted()) YieldInterpreter();
        }
        // copy may push onto stack and reallocate it, so job is not used after that call; the loop
        // continues and reads stack.back() again.
        Job& job = stack.back();
        const Value& from = job.source;
        if (from.type == ValueType::Array) {
            std::vector<Value>& into = job.target->array()->elements;
            if (from.array() && job.next < from.array()->elements.size() && job.next < job.length) {
                const size_t position = job.next++;
                copy(from.array()->elements[position], into.emplace_back());
                continue;
            }
        } else if (from.dict() && job.pair != from.dict()->pairs.end()) {
            const auto& pair = *job.pair++;
            Value& slot = job.target->dict()->pairs.try_emplace(pair.first).first->second;
            copy(pair.second, slot);
            continue;
        } else {
            // A finished dict or class leaves the count here. A finished array reaches the pop
            // without touching it.
            --dictsOpen;
        }
        // Closing removes the storage from open, so only a container met again inside itself
        // reuses its copy.
        if (StorageOf(from)) open.erase(StorageOf(from));
        stack.pop_back();
    }
    // After a stop, target receives the copy as far as it got.
    target = std::move(made);
}
