// Test driver: run_script FILE
// Runs FILE through the editor's script runner, so that the include folder,
// "curdir" and host notices behave as in the editor. The script's output goes
// to standard output exactly as the interpreter hands it over, the run's
// error text to standard error; the exit code is 0 when the error text is
// empty and 1 otherwise (2 when FILE cannot be read). The GUI bindings are
// loaded when the script first asks for a GUI operation, and make no window.

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "host/headless_run.h"
#include "host/runner.h"
#include "interpreter/read_whole_file.h"

namespace {

// Scripts may recurse deeply; the evaluator guards its own depth.
constexpr size_t kStackBytes = size_t{512} << 20;

struct Run {
    std::string source;
    std::string path;
    RunResult result;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: run_script FILE\n");
        return 2;
    }
    Run run;
    run.path = argv[1];
    // Read as the editor reads it: a leading byte-order mark is no part of the script.
    std::optional<std::string> source = ReadScriptBytes(run.path);
    if (!source) {
        std::fprintf(stderr, "run_script: cannot read %s\n", argv[1]);
        return 2;
    }
    run.source = std::move(*source);

    if (!RunWithoutEditor(argc, argv, kStackBytes, [&run] { run.result = RunScript(run.source, run.path); })) {
        std::fprintf(stderr, "run_script: cannot start the script thread\n");
        return 2;
    }

    std::fwrite(run.result.output.data(), 1, run.result.output.size(), stdout);
    std::fflush(stdout);
    std::fwrite(run.result.error.data(), 1, run.result.error.size(), stderr);
    return run.result.error.empty() ? 0 : 1;
}
