// Test driver: run_script FILE [ARG ...]
// Runs FILE with the arguments as program arguments. The script's output goes
// to standard output exactly as the interpreter hands it over, the run's
// error text to standard error; the exit code is 0 when the error text is
// empty and 1 otherwise (2 when FILE cannot be read).

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "interpreter/embedding.h"
#include "interpreter/host_hooks.h"
#include "interpreter/read_whole_file.h"
#include "interpreter/value.h"

namespace {

// Scripts may recurse deeply; the evaluator guards its own depth.
constexpr size_t kStackBytes = size_t{512} << 20;

void Write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The format holds one "%s" (and possibly "%%"); it is applied here rather
// than handed to printf, so that no text is ever read as a format.
void WriteOutput(const std::string& format, const std::string& text) {
  if (format == "%s") {
    Write(text);
    return;
  }
  std::string piece;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      ++i;
      if (format[i] == 's') {
        piece += text;
        continue;
      }
    }
    piece += format[i];
  }
  Write(piece);
}

struct Run {
  std::string source;
  std::string path;
  std::vector<Value> arguments;
  std::string errorText;
};

void* RunScript(void* data) {
  Run& run = *static_cast<Run*>(data);
  try {
    Value result = RunScriptText(run.source, std::string(), run.arguments, Value(), run.path);
    if (result.type == ValueType::String) run.errorText = result.text;
  } catch (const std::exception& failure) {
    run.errorText = failure.what();
  } catch (...) {
    run.errorText = "The Nerl runtime terminated unexpectedly while executing this script.";
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: run_script FILE [ARG ...]\n");
    return 2;
  }
  Run run;
  run.path = argv[1];
  if (std::FILE* file = std::fopen(argv[1], "rb")) {
    std::fclose(file);
  } else {
    std::fprintf(stderr, "run_script: cannot read %s\n", argv[1]);
    return 2;
  }
  run.source = ReadWholeFile(run.path);
  for (int i = 2; i < argc; ++i) run.arguments.emplace_back(std::string(argv[i]));
  OutputHook = WriteOutput;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, RunScript, &run) != 0) {
    std::fprintf(stderr, "run_script: cannot start the script thread\n");
    return 2;
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);

  std::fflush(stdout);
  std::fwrite(run.errorText.data(), 1, run.errorText.size(), stderr);
  return run.errorText.empty() ? 0 : 1;
}
