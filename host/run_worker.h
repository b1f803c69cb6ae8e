#pragma once
// The run worker: one thread per Run, with a stack large enough for scripts
// that recurse deeply, and the text that the output pane shows afterwards.

#include <pthread.h>

#include <atomic>
#include <functional>
#include <string>

#include "host/runner.h"

// What Run hands to the worker: the editor text and the document path, both
// UTF-8 (the path empty for a text never saved), and where the result goes.
struct RunRequest {
    std::string source;
    std::string scriptPath;
    // Called on the worker thread with the run's result.
    std::function<void(RunResult)> deliver;
};

// Runs the request's script and delivers its result; never throws.
void RunScriptWorker(const RunRequest& request);

// A joinable thread with a large stack.
class RunWorker {
public:
    static constexpr size_t StackSize = size_t{512} << 20;

    RunWorker() = default;
    RunWorker(const RunWorker&) = delete;
    RunWorker& operator=(const RunWorker&) = delete;
    ~RunWorker();

    // Starts `body` on a new thread; false when the thread cannot be made.
    bool Start(std::function<void()> body);
    bool Joinable() const { return joinable; }
    // True once `body` has returned (the thread may still be ending).
    bool Finished() const { return finished.load(); }
    void Join();

private:
    void Run();

    pthread_t thread{};
    bool joinable = false;
    std::atomic<bool> finished{false};
    std::function<void()> body;
};

// The output pane's text after a run (UTF-8): the output, then "[Error]" and
// the error text when there is one, or "Done." when both are empty.
std::string ComposeRunPaneText(std::string output, const std::string& error);
