/*
 * Runs one script on its own large-stack thread and builds the pane text from the result. Start
 * joins any earlier thread before reusing `body`, and Run sets `finished` before waking the UI
 * thread, which can then Join.
 */
#include "host/run_worker.h"

#include "bridge/ui_thread.h"
#include "platform/threads/stack_thread.h"

void RunScriptWorker(const RunRequest& request) {
    RunResult result;
    try {
        result = RunScript(request.source, request.scriptPath);
    } catch (...) {
        result.error = "The Nerl runtime terminated unexpectedly while executing this script.";
    }
    request.deliver(std::move(result));
}

RunWorker::~RunWorker() { Join(); }

bool RunWorker::Start(std::function<void()> work) {
    // Joining first keeps a still-running thread from seeing `body` replaced under it.
    Join();
    body = std::move(work);
    finished = false;
    joinable = StartStackThread(
        StackSize, [this] { Run(); }, &thread);
    if (!joinable) {
        body = nullptr;
    }
    return joinable;
}

void RunWorker::Join() {
    if (!joinable) {
        return;
    }
    pthread_join(thread, nullptr);
    joinable = false;
    body = nullptr;
}

void RunWorker::Run() {
    try {
        body();
    } catch (...) {
        // Nothing may escape a thread entry.
    }
    // Set before the wake, so the woken UI thread reads Finished() as true.
    finished = true;
    WakeUiThread();
}

std::string ComposeRunPaneText(std::string output, const std::string& error) {
    std::string text = std::move(output);
    if (!error.empty()) {
        // For example, output "ab" with error "x" gives "ab\r\n[Error]\r\nx".
        if (!text.empty() && !text.ends_with('\n')) {
            text += "\r\n";
        }
        text += "[Error]\r\n";
        text += error;
    }
    if (text.empty()) {
        text = "Done.\r\n";
    }
    return text;
}
