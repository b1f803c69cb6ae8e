#pragma once
// Running work on the UI thread from other threads. GUI work that a script
// thread needs done (creating or closing script windows, reading controls)
// goes through RunOnUiThread, never through a blocking Qt connection of its
// own: the editor frame, while it waits for a run to end, keeps serving these
// calls and nothing else.

#include <atomic>
#include <functional>
#include <thread>

class QWidget;

// The editor frame while it serves UI-thread calls, else null (also while
// a run without the editor is served).
extern std::atomic<QWidget*> MainWindowHandle;
// The thread that owns the editor frame; recorded when the frame is created.
extern std::atomic<std::thread::id> UiThreadId;

// Runs `step` on the UI thread and returns once it has run. On the UI thread
// itself, or before the editor frame exists, the step runs directly. Once the
// frame has gone, steps from other threads are dropped (the caller keeps the
// results it preset). Exceptions thrown by a step are swallowed.
// A sender that holds the interpreter lock keeps it while it waits, and its
// step runs under it (it may touch Values); a step from a sender without the
// lock must touch none.
void RunOnUiThread(const std::function<void()>& step);

// Called by the editor frame (or, with no frame, by a run without the
// editor) on the UI thread: from AttachUiThread on,
// other threads' steps are queued for this thread; after DetachUiThread they
// are dropped, and steps still waiting are released without running.
void AttachUiThread(QWidget* frame);
void DetachUiThread();

// On the UI thread: runs queued steps as they arrive until `done` answers
// true. Used while the frame waits for the run worker to end, since the
// worker's last steps may need the UI thread.
void ServeUiThreadUntil(const std::function<bool()>& done);

// Wakes ServeUiThreadUntil so that it asks `done` again.
void WakeUiThread();

// Inside a step: hands `work` to the thread that sent the step, which runs
// it under the interpreter lock once the step is done and before its
// RunOnUiThread returns (script callbacks that a step causes run so, inside
// the sender's call). False outside any step; `work` is then left as it is.
bool DeferToStepSender(std::function<void()>& work);
