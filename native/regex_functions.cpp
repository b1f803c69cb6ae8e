// The regex_ family: matching, searching and replacing with the standard
// regular-expression library over byte strings. Compiled patterns are kept
// in a small cache, which no call can tell from a fresh compile: a compiled
// pattern is only read while matching. An invalid pattern throws the
// library's regex_error, which ends the run with the library's message. A
// call works on copies of its texts outside the interpreter, so that other
// script threads run meanwhile.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <limits>
#include <locale>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interpreter/host_hooks.h"
#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/value.h"
#include "native/deep_stack.h"
#include "native/native_functions.h"

namespace {

namespace rc = std::regex_constants;

constexpr rc::syntax_option_type Grammars = rc::ECMAScript | rc::basic | rc::extended | rc::awk | rc::grep | rc::egrep;

// Flag names and the grammar or option each selects; filled once, on first
// use (a thread-safe static), and only read afterwards.
const std::map<std::string_view, rc::syntax_option_type>& RegexFlagTable() {
    static const std::map<std::string_view, rc::syntax_option_type> table = {
        {"ECMAScript", rc::ECMAScript},
        {"basic", rc::basic},
        {"extended", rc::extended},
        {"awk", rc::awk},
        {"grep", rc::grep},
        {"egrep", rc::egrep},
        {"icase", rc::icase},
        {"nosubs", rc::nosubs},
        {"optimize", rc::optimize},
        {"collate", rc::collate},
    };
    return table;
}

// The pieces of text between the occurrences of a non-empty separator, empty
// pieces included, always ending with the piece after the last occurrence.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t found; (found = text.find(separator, start)) != std::string_view::npos;
         start = found + separator.size()) {
        pieces.emplace_back(text.substr(start, found - start));
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

// Names joined by "|": the first one chooses (an unknown first name means
// ECMAScript), later known names are added, unknown ones ignored.
rc::syntax_option_type ParseFlags(std::string_view flags) {
    if (flags.empty()) return rc::ECMAScript;
    const auto& table = RegexFlagTable();
    const std::vector<std::string> names = SplitString(flags, "|");
    const auto first = table.find(names.front());
    rc::syntax_option_type value = first == table.end() ? rc::ECMAScript : first->second;
    for (size_t i = 1; i < names.size(); ++i) {
        if (const auto found = table.find(names[i]); found != table.end()) value |= found->second;
    }
    if ((value & Grammars) == rc::syntax_option_type{}) value |= rc::ECMAScript;
    return value;
}

// ---- Stack ------------------------------------------------------------------
// The library's matcher recurses once or more per automaton state it passes,
// and a loop passes its states once per byte it consumes, so how deep a match
// goes shows only while it runs. Each step to the next byte therefore checks
// that the stack still holds what the states passed before the next step can
// take (StepMargin); when it does not, the match runs again on a larger stack
// (RunGrowingStack), up to the budget of all such stacks (1 GiB, or an eighth
// of the machine's memory when that is less), beyond which the library's
// error_stack is thrown. The first stack is sized for the deepest match the
// text allows, but at most the calling thread's share (FirstStack): a match
// that runs short there has shown how much stack a byte it went through
// takes, and is given what the rest of its text takes at that rate
// (NeededStack). When that is more than twice the budget, the match is
// refused at once instead of after filling the largest stack: a match of
// hundreds of kilobytes that ends well before the end of a text of many
// megabytes is refused with it. This file is built to keep
// the matcher's frames small (-fconserve-stack).

// The stack one state passed takes, as measured in an optimised build, and
// doubled: sanitizers and unoptimised builds make larger frames.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t BytesPerState = 2048;
#elif defined(__OPTIMIZE__)
constexpr size_t BytesPerState = 512;
#else
constexpr size_t BytesPerState = 1024;
#endif
// The pattern compiler recurses once per nesting level of the pattern.
constexpr size_t BytesPerPatternByte = 4 * BytesPerState;

// The library refuses patterns of more automaton states than this.
#ifdef _GLIBCXX_REGEX_STATE_LIMIT
constexpr size_t StateLimit = _GLIBCXX_REGEX_STATE_LIMIT;
#else
constexpr size_t StateLimit = std::numeric_limits<size_t>::max() / 4;
#endif
// Stack sizes saturate here, far beyond any machine's memory.
constexpr size_t ByteLimit = std::numeric_limits<size_t>::max() / 4;

size_t ByteProduct(size_t a, size_t b) { return b != 0 && a > ByteLimit / b ? ByteLimit : std::min(a * b, ByteLimit); }

size_t SaturatedProduct(size_t a, size_t b) {
    return b != 0 && a > StateLimit / b ? StateLimit : std::min(a * b, StateLimit);
}

// The copies a brace "{n}", "{n,}" or "{n,m}" makes of its operand, when
// one opens at text[at] (its opening and closing marks are one byte, or two
// with a backslash); then `at` moves to the brace's last byte. 0 when no
// brace opens there.
size_t BraceCopies(std::string_view text, size_t& at, size_t markLength) {
    size_t counts[2] = {0, 0};
    size_t given = 0;  // counts written: 1 for "{n" and "{n,", 2 for "{n,m"
    size_t i = at + markLength;
    for (int part = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            counts[part] = std::min<size_t>(counts[part] * 10 + static_cast<size_t>(c - '0'), StateLimit);
            given = std::max<size_t>(given, part + 1);
        } else if (c == ',' && part == 0) {
            part = 1;
        } else {
            break;
        }
    }
    const std::string_view closing = markLength == 2 ? "\\}" : "}";
    if (given == 0 || text.substr(i, closing.size()) != closing) return 0;
    at = i + closing.size() - 1;
    // "{n,}" makes n copies and a loop; take the larger count, the safe bound.
    return std::max(counts[0], counts[1]) + 1;
}

// The end of a bracket expression opening at text[at]: the index of its
// closing "]", or the text's end. A backslash escapes only in ECMAScript.
size_t BracketEnd(std::string_view text, size_t at, bool escapes) {
    size_t i = at + 1;
    if (i < text.size() && text[i] == '^') ++i;
    if (i < text.size() && text[i] == ']') ++i;  // a leading "]" is a member
    for (; i < text.size(); ++i) {
        if (escapes && text[i] == '\\') {
            ++i;
        } else if (text[i] == '[' && i + 1 < text.size() &&
                   (text[i + 1] == ':' || text[i + 1] == '=' || text[i + 1] == '.')) {
            const size_t close = text.find(std::string{text[i + 1], ']'}, i + 2);
            if (close == std::string_view::npos) return text.size();
            i = close + 1;
        } else if (text[i] == ']') {
            return i;
        }
    }
    return text.size();
}

// An upper bound of the automaton's states: every pattern byte counts once,
// and a counted repetition counts its operand once per copy it makes.
size_t PatternWeight(std::string_view pattern, rc::syntax_option_type flags) {
    const bool ecma = (flags & rc::ECMAScript) == rc::ECMAScript;
    const bool basic = (flags & (rc::basic | rc::grep)) != rc::syntax_option_type{};
    struct Level {
        size_t weight = 0;
        size_t lastAtom = 0;
    };
    std::vector<Level> levels(1);
    const auto addAtom = [&](size_t weight) {
        levels.back().weight = std::min(levels.back().weight + weight, StateLimit);
        levels.back().lastAtom = weight;
    };
    const auto closeGroup = [&](size_t syntaxBytes) {
        const size_t inner = levels.back().weight;
        levels.pop_back();
        addAtom(std::min(inner + syntaxBytes, StateLimit));
    };
    const auto repeatLast = [&](size_t count, size_t syntaxBytes) {
        Level& level = levels.back();
        const size_t copies = SaturatedProduct(level.lastAtom, count);
        level.weight = std::min(level.weight - level.lastAtom + copies + syntaxBytes, StateLimit);
        level.lastAtom = copies;
    };

    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        const bool escaped = c == '\\' && i + 1 < pattern.size();
        const char next = escaped ? pattern[i + 1] : '\0';
        size_t braceEnd = i;
        const size_t copies =
            (basic ? escaped && next == '{' : c == '{') ? BraceCopies(pattern, braceEnd, basic ? 2 : 1) : 0;
        if (basic ? escaped && next == '(' : c == '(') {
            levels.emplace_back();
            levels.back().weight = escaped ? 2 : 1;
            i += escaped;
        } else if ((basic ? escaped && next == ')' : c == ')') && levels.size() > 1) {
            closeGroup(escaped ? 2 : 1);
            i += escaped;
        } else if (copies != 0) {
            repeatLast(copies, braceEnd - i + 1);
            i = braceEnd;
        } else if (c == '[') {
            const size_t end = BracketEnd(pattern, i, ecma);
            addAtom(std::min(end, pattern.size() - 1) - i + 1);
            i = end;
        } else if (escaped) {
            addAtom(2);
            ++i;
        } else {
            addAtom(1);
        }
    }
    while (levels.size() > 1) closeGroup(0);
    return levels.front().weight;
}

// Thrown out of a match (or the wait for its stack) when the run stops.
struct RunStopped {};

void RunWithStackOrThrow(size_t bytes, const std::function<void()>& work) {
    if (RunWithStack(bytes, work)) return;
    if (StopRequested()) throw RunStopped{};
    throw std::regex_error(rc::error_stack);
}

// What the states passed between two steps may take: a path that consumes
// nothing passes each state at most three times (a loop that matched empty
// is entered twice more at the same place).
size_t StepMargin(size_t states) { return ByteProduct(states * 3 + 64, BytesPerState) + (size_t{256} << 10); }

// The stack a match is first given, reserved but used only as far as the
// match goes: a loop may pass all states once per byte of the text; without
// one no match is longer than the pattern. Deeper matches first run within
// the calling thread's share, where their rate shows.
size_t FirstStack(std::string_view pattern, size_t states, size_t textLength) {
    const bool loops = pattern.find_first_of("*+{") != std::string_view::npos;
    const size_t deep = loops ? ByteProduct(ByteProduct(states, textLength + 2), BytesPerState) : 0;
    return std::min({StepMargin(states) + deep, std::max(StepMargin(states) * 2, CallerStackShare), ByteLimit});
}

// Where a match stood when it ran short of stack: the bytes from the start
// of its search to the byte it stepped past last, and to the end of the text.
struct Shortfall {
    size_t reached = 0;
    size_t length = 0;
};

// The stack a match that ran short on `had` bytes (`margin` of them kept
// free) needs to go through the rest of its text at the rate it went so far;
// 0 when it went through nothing. The rate is counted from the start of the
// search, before the match's own start, so it is never more than the match's.
size_t NeededStack(const Shortfall& shortfall, size_t had, size_t margin) {
    if (shortfall.reached == 0) return 0;
    const auto used = static_cast<unsigned __int128>(had - std::min(had, margin));
    const unsigned __int128 needed = used * shortfall.length / shortfall.reached + margin;
    return needed > ByteLimit ? ByteLimit : static_cast<size_t>(needed);
}

// Compiles the pattern for matching bytes in the classic locale.
std::regex Compile(const std::string& pattern, rc::syntax_option_type flags) {
    std::regex compiled;
    RunWithStackOrThrow(pattern.size() * BytesPerPatternByte, [&] {
        compiled.imbue(std::locale::classic());
        compiled.assign(pattern, flags);
    });
    return compiled;
}

// A compiled pattern and the bound of its automaton's states.
struct CompiledPattern {
    std::regex regex;
    size_t states;
};

// The patterns compiled last, by flags and text, the most recent first. Its
// entries together bound at most CachedStates states, so that the cache
// holds a few megabytes at most; larger patterns are compiled for each call.
// Invalid patterns are never entered: each call throws anew.
class PatternCache {
public:
    std::shared_ptr<const CompiledPattern> Get(const std::string& pattern, rc::syntax_option_type flags) {
        std::string key = Key(pattern, flags);
        {
            std::lock_guard hold(lock_);
            if (const auto found = index_.find(key); found != index_.end()) {
                entries_.splice(entries_.begin(), entries_, found->second);
                return found->second->compiled;
            }
        }
        const size_t states = PatternWeight(pattern, flags) + 2;
        auto compiled = std::make_shared<const CompiledPattern>(CompiledPattern{Compile(pattern, flags), states});
        if (states > CachedStates / 8) return compiled;
        std::lock_guard hold(lock_);
        if (index_.contains(key)) return compiled;  // another thread entered it meanwhile
        while (!entries_.empty() && (entries_.size() >= CachedPatterns || states_ + states > CachedStates)) {
            states_ -= entries_.back().compiled->states;
            index_.erase(entries_.back().key);
            entries_.pop_back();
        }
        entries_.push_front(Entry{key, compiled});
        index_.emplace(std::move(key), entries_.begin());
        states_ += states;
        return compiled;
    }

private:
    static constexpr size_t CachedPatterns = 64;
    static constexpr size_t CachedStates = 64 * 1024;

    struct Entry {
        std::string key;
        std::shared_ptr<const CompiledPattern> compiled;
    };

    static std::string Key(const std::string& pattern, rc::syntax_option_type flags) {
        const auto bits = static_cast<unsigned>(flags);
        std::string key(reinterpret_cast<const char*>(&bits), sizeof bits);
        return key += pattern;
    }

    std::mutex lock_;
    std::list<Entry> entries_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    size_t states_ = 0;
};

// Never destroyed: detached script threads may still match during exit.
PatternCache& Patterns() {
    static auto* cache = new PatternCache;
    return *cache;
}

// ---- Stopping ---------------------------------------------------------------
// Backtracking can take exponential time, and the library offers no way into
// its loop but the text positions it steps through. Those check the run's
// Stop and the stack, so that a stopped run is not held by a match that never
// ends. A match that must end early is abandoned rather than thrown out of:
// from then on every position compares equal to every other, so the matcher
// sees the end of the text wherever it looks and returns through its frames
// at once (unwinding an exception through millions of frames takes seconds);
// its answer is then thrown away and the reason thrown from a shallow frame.

enum class Abandoned : unsigned char { No, Stopped, StackShort };

// Stop is asked every so many steps, and out of line, so that a step costs
// the matcher's frames no more than a compare.
constexpr int StepsPerStopCheck = 256;
thread_local int stepsUntilStopCheck = StepsPerStopCheck;
thread_local Abandoned abandoned = Abandoned::No;
// Where the library call under way started searching, and where it ran
// short of stack.
thread_local const char* searchStart = nullptr;
thread_local const char* shortAt = nullptr;

// Whether the match is abandoned (now or before); a step from `at` then
// stays put.
[[gnu::noinline, gnu::cold]] bool CheckStopAndStack(const char* at) {
    if (abandoned == Abandoned::No) {
        if (StackIsShort()) {
            abandoned = Abandoned::StackShort;
            shortAt = at;
        } else if (stepsUntilStopCheck <= 0) {
            stepsUntilStopCheck = StepsPerStopCheck;
            if (StopRequested()) abandoned = Abandoned::Stopped;
        }
    }
    if (abandoned == Abandoned::No) return false;
    stepsUntilStopCheck = 0;
    return true;
}

// Throws the reason a match was abandoned, once it has returned.
void ThrowIfAbandoned() {
    const Abandoned reason = abandoned;
    abandoned = Abandoned::No;
    if (reason == Abandoned::Stopped) throw RunStopped{};
    if (reason == Abandoned::StackShort) throw StackShort{};
}

class StopAwarePosition {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    StopAwarePosition() = default;
    explicit StopAwarePosition(const char* at) : at_(at) {}

    reference operator*() const { return *at_; }
    pointer operator->() const { return at_; }
    StopAwarePosition& operator++() {
        if (__builtin_expect(--stepsUntilStopCheck <= 0 || StackIsShort(), 0) && CheckStopAndStack(at_)) {
            return *this;
        }
        ++at_;
        return *this;
    }
    StopAwarePosition operator++(int) {
        StopAwarePosition before = *this;
        ++*this;
        return before;
    }
    StopAwarePosition& operator--() {
        --at_;
        return *this;
    }
    StopAwarePosition operator--(int) {
        StopAwarePosition before = *this;
        --at_;
        return before;
    }
    bool operator==(const StopAwarePosition& other) const {
        return at_ == other.at_ || __builtin_expect(abandoned != Abandoned::No, 0);
    }

    const char* Get() const { return at_; }

private:
    const char* at_ = nullptr;
};

using TextMatch = std::match_results<StopAwarePosition>;
using TextPart = std::sub_match<StopAwarePosition>;

std::string TextOf(const TextPart& part) {
    return part.matched ? std::string(part.first.Get(), part.second.Get()) : std::string();
}

// ---- The functions ---------------------------------------------------------

// What a call answers, made outside the interpreter: an ARRAY of texts, a
// STRING, or NULL when neither is set.
struct RegexAnswer {
    std::optional<std::vector<std::string>> texts;
    std::optional<std::string> text;
};

Value AnswerValue(RegexAnswer answer) {
    if (answer.text) return MakeStringValue(std::move(*answer.text));
    if (!answer.texts) return MakeNullValue();
    Value array = MakeArrayValue(0);
    array.array()->elements.reserve(answer.texts->size());
    for (std::string& text : *answer.texts) array.array()->elements.push_back(MakeStringValue(std::move(text)));
    return array;
}

enum class RegexOperation { Match, Search, SearchAll, Replace };

struct RegexRow {
    std::string_view name;
    RegexOperation operation;
    size_t required;  // script arguments before the optional flags
};

constexpr RegexRow RegexFunctions[] = {
    {"regex_match", RegexOperation::Match, 2},
    {"regex_search", RegexOperation::Search, 2},
    {"regex_searchall", RegexOperation::SearchAll, 2},
    {"regex_replace", RegexOperation::Replace, 3},
};

// Each library call below is followed by ThrowIfAbandoned before its answer
// is read: an abandoned match answers nonsense.

// Every search starts as at the beginning of a text; after an empty match
// the next one starts a byte later, and none starts past the end.
RegexAnswer SearchAll(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    const StopAwarePosition end(text.data() + text.size());
    TextMatch match;
    for (const char* start = text.data(); start <= end.Get();) {
        searchStart = start;
        const bool matched = std::regex_search(StopAwarePosition(start), end, match, pattern);
        ThrowIfAbandoned();
        if (!matched) break;
        found.push_back(TextOf(match[0]));
        start = match[0].second.Get() + (match[0].first == match[0].second ? 1 : 0);
    }
    if (found.empty()) return {};
    return {std::move(found), std::nullopt};
}

RegexAnswer RunOperation(RegexOperation operation, const std::string& text, const std::regex& pattern,
                         const std::string& format) {
    abandoned = Abandoned::No;  // what a match left behind that threw
    searchStart = text.data();
    const StopAwarePosition begin(text.data());
    const StopAwarePosition end(text.data() + text.size());
    TextMatch match;
    switch (operation) {
        case RegexOperation::Match: {
            const bool matched = std::regex_match(begin, end, match, pattern);
            ThrowIfAbandoned();
            if (!matched) break;
            std::vector<std::string> groups;
            groups.reserve(match.size());
            for (const TextPart& group : match) groups.push_back(TextOf(group));
            return {std::move(groups), std::nullopt};
        }
        case RegexOperation::Search: {
            const bool matched = std::regex_search(begin, end, match, pattern);
            ThrowIfAbandoned();
            if (matched) return {std::vector{TextOf(match[0])}, std::nullopt};
            break;
        }
        case RegexOperation::SearchAll:
            return SearchAll(text, pattern);
        case RegexOperation::Replace: {
            std::string replaced;
            replaced.reserve(text.size());
            std::regex_replace(std::back_inserter(replaced), begin, end, pattern, format);
            ThrowIfAbandoned();
            return {std::nullopt, std::move(replaced)};
        }
    }
    return {};
}

// Compiles the pattern (or finds it compiled) and runs the operation on its
// own copies of the texts; stops early, answering nothing, when the run stops.
RegexAnswer RunRegexCall(RegexOperation operation, const std::string& text, const std::string& patternText,
                         const std::string& format, rc::syntax_option_type flags) {
    // A match on a helper's stack asks this thread's run whether to stop.
    const std::shared_ptr<ScriptRun> run = CurrentRunShared();
    RegexAnswer answer;
    try {
        const std::shared_ptr<const CompiledPattern> pattern = Patterns().Get(patternText, flags);
        const size_t states = pattern->states;
        const size_t margin = StepMargin(states);
        Shortfall shortfall;
        const auto match = [&] {
            const RunScope scope(run);
            try {
                answer = RunOperation(operation, text, pattern->regex, format);
            } catch (const StackShort&) {
                shortfall = {static_cast<size_t>(shortAt - searchStart) + 1,
                             static_cast<size_t>(text.data() + text.size() - searchStart)};
                throw;
            }
        };
        const auto needed = [&](size_t had) { return NeededStack(shortfall, had, margin); };
        if (!RunGrowingStack(FirstStack(patternText, states, text.size()), OwnStackBudget(), margin, match, needed)) {
            if (!StopRequested()) throw std::regex_error(rc::error_stack);
        }
    } catch (const RunStopped&) {
        // The run ends anyway; its evaluator reports nothing for a stop.
    }
    return answer;
}

}  // namespace

bool CallRegexFunction(std::vector<Value>& arguments, Value& result) {
    const std::string_view name = arguments[0].text();
    const auto row = std::find_if(std::begin(RegexFunctions), std::end(RegexFunctions),
                                  [&](const RegexRow& candidate) { return candidate.name == name; });
    if (row == std::end(RegexFunctions) || arguments.size() - 1 < row->required) return false;

    const std::string text = arguments[1].text();
    const std::string patternText = arguments[2].text();
    const std::string_view flagsText =
        arguments.size() - 1 > row->required ? std::string_view(arguments[row->required + 1].text()) : "";
    const std::string format = row->operation == RegexOperation::Replace ? arguments[3].text() : std::string();
    const rc::syntax_option_type flags = ParseFlags(flagsText);

    RegexAnswer answer;
    {
        WaitOutsideInterpreter outside;
        answer = RunRegexCall(row->operation, text, patternText, format, flags);
    }
    result = AnswerValue(std::move(answer));
    return true;
}
