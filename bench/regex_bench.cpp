// regex_bench MODE CASE: one large regex call, through the regex_ natives
// (MODE "nerl") or through plain std::regex on a stack large enough for it
// (MODE "plain"); prints the case, the seconds it took, the processor time
// and the peak memory. MODE "stop" makes the call through the natives and
// presses Stop 0.3 s into it; it prints how long the call took to end after
// that, in seconds and processor time.
// Built and run by bench/regex.sh.

#include <sys/mman.h>
#include <sys/resource.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "interpreter/host_hooks.h"
#include "interpreter/make_value.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"

namespace {

// One timed call: the name printed in the report, the native function that makes the call, the
// subject text, the pattern, and the replacement text, which is empty for every function but
// regex_replace.
struct Case {
    const char* name;
    const char* function;
    std::string text;
    std::string pattern;
    std::string format;
};

// The generated lines hold digits but no hyphens, so the single line appended at the end is the
// only place the dates pattern can match, and a search must scan all the generated text to find
// it.
std::string LogText(size_t bytes) {
    std::string text;
    for (int line = 0; text.size() < bytes; ++line) {
        text += "host" + std::to_string(line % 97) + " GET /page/" + std::to_string(line) + " status 200 took " +
                std::to_string(line % 1000) + "ms\n";
    }
    text += "2024-05-17 the one dated line\n";
    return text;
}

// Repeats one chunk holding runs of mixed blanks, tabs and newlines until the text reaches
// `bytes`, so it may run past `bytes` by less than one chunk.
std::string Spaced(size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "word  and\tmore \n ";
    return text;
}

Case MakeCase(const std::string& name) {
    if (name == "dates") return {"dates", "regex_search", LogText(8 << 20), "[0-9]{4}-[0-9]{2}-[0-9]{2}", ""};
    if (name == "literal") {
        std::string literal;
        while (literal.size() < 20000) literal += "literal text ";
        // The pattern is the whole literal of at least 20000 bytes, and it sits at the end of the
        // subject, so the only match is found after about 1 MiB of log text.
        return {"literal", "regex_search", LogText(1 << 20) + literal, literal, ""};
    }
    if (name == "spaces") return {"spaces", "regex_replace", Spaced(35 << 20), "\\s+", " "};
    if (name == "xplus") return {"xplus", "regex_search", std::string(40 << 20, 'y') + "xxx", "x+", ""};
    if (name == "deep") return {"deep", "regex_match", std::string(1300000, 'a'), "a*", ""};
    if (name == "groups") return {"groups", "regex_match", std::string(300000, 'a'), "(a|b)*", ""};
    if (name == "xrun") return {"xrun", "regex_search", std::string(1 << 20, 'x'), "x+", ""};
    if (name == "xrun4") return {"xrun4", "regex_search", std::string(4 << 20, 'x'), "x+", ""};
    // Past the stack budget: answered by the library's error_stack.
    if (name == "toodeep") return {"toodeep", "regex_search", std::string(8 << 20, 'x'), "x+", ""};
    if (name == "toodeep16") return {"toodeep16", "regex_match", std::string(16 << 20, 'a'), "(a|b)*", ""};
    // An unknown case exits with status 2, the same status as a usage error in main.
    std::fprintf(stderr, "unknown case %s\n", name.c_str());
    std::exit(2);
}

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User plus system time of the whole process, over all threads, from its start; seconds and
    // microseconds are summed separately before they are combined.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The arguments follow the dispatcher's order: the function name, then text and pattern, and the
// format only when it is not empty. A regex_error is printed, the result stays null, and the size
// is 0.
size_t RunNerl(const Case& c) {
    std::vector<Value> arguments = {MakeStringValue(c.function), MakeStringValue(c.text), MakeStringValue(c.pattern)};
    if (!c.format.empty()) arguments.push_back(MakeStringValue(c.format));
    Value result = MakeNullValue();
    try {
        DispatchNativeFunction(arguments, result, "");
    } catch (const std::regex_error& error) {
        std::printf("%s: %s\n", c.name, error.what());
    }
    if (result.type == ValueType::String) return result.text().size();
    // For an array result, the size is the text length of its first element.
    return result.type == ValueType::Array ? result.array()->elements[0].text().size() : 0;
}

size_t RunPlain(const Case& c) {
    std::regex pattern;
    // The classic locale gives the plain run the same character classes however the process locale
    // is set.
    pattern.imbue(std::locale::classic());
    pattern.assign(c.pattern);
    std::smatch match;
    const std::string function = c.function;
    // Replace returns the output length; match and search return the length of the whole match, or
    // 0 when there is none.
    if (function == "regex_replace") return std::regex_replace(c.text, pattern, c.format).size();
    if (function == "regex_match") return std::regex_match(c.text, match, pattern) ? match[0].length() : 0;
    return std::regex_search(c.text, match, pattern) ? match[0].length() : 0;
}

// The job is the std::function owned by OnHugeStack, which joins the thread before it returns, so
// the pointer stays valid for the whole run.
void* RunJob(void* job) {
    (*static_cast<std::function<void()>*>(job))();
    return nullptr;
}

// Plain std::regex recurses per byte; it gets a 32 GiB reserved stack.
void OnHugeStack(std::function<void()> work) {
    const size_t bytes = size_t{32} << 30;
    // MAP_NORESERVE reserves the 32 GiB of address space without committing it; pages are only
    // backed once the recursion touches them.
    void* stack = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, bytes);
    pthread_t thread;
    pthread_create(&thread, &attributes, RunJob, &work);
    pthread_join(thread, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: regex_bench nerl|plain|stop CASE\n");
        return 2;
    }
    const bool plain = std::strcmp(argv[1], "plain") == 0;
    const Case c = MakeCase(argv[2]);
    // The call runs on a thread of its own so that main can press Stop after 300 ms. Both clocks
    // are read at Stop, so the printed figures cover only the time after it.
    if (std::strcmp(argv[1], "stop") == 0) {
        InstallNativeFunctions();
        std::thread call([&] { RunNerl(c); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double cpuAtStop = ProcessorSeconds();
        const auto stopped = std::chrono::steady_clock::now();
        StopFlag = true;
        call.join();
        std::printf("%-8s stop   %8.3f s %8.3f s cpu after Stop\n", c.name,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count(),
                    ProcessorSeconds() - cpuAtStop);
        return 0;
    }
    size_t length = 0;
    // The timed span includes installing the natives in nerl mode and creating the thread in plain
    // mode.
    const auto start = std::chrono::steady_clock::now();
    if (plain) {
        OnHugeStack([&] { length = RunPlain(c); });
    } else {
        InstallNativeFunctions();
        length = RunNerl(c);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // This is the process total, so it also includes the time spent building the case text before
    // the timed span.
    const double cpu = ProcessorSeconds();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-9s %-6s %8.2f s %8.2f s cpu %8ld MB  (result %zu bytes)\n", c.name, argv[1], seconds, cpu,
                usage.ru_maxrss / 1024, length);
    return 0;
}
