#include "bridge/ui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "interpreter/run_control.h"

std::atomic<QWidget*> MainWindowHandle{nullptr};
std::atomic<std::thread::id> UiThreadId{};

namespace {

enum class UiState { NoFrame, Serving, Closed };

using DeferredWork = std::vector<std::function<void()>>;

struct PendingStep {
    const std::function<void()>* step;
    DeferredWork* deferred;
    // The sender holds the interpreter lock and lends it to the step.
    bool lent;
    bool done = false;
};

// Receives a posted event for every queued step and runs the queue.
class UiStepReceiver : public QObject {
public:
    bool event(QEvent* event) override;
};

std::mutex queueMutex;
std::condition_variable queueChanged;
std::deque<PendingStep*> queue;
UiState state = UiState::NoFrame;
std::unique_ptr<UiStepReceiver> receiver;
const QEvent::Type stepEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// The work deferred by the step running on this thread; steps nest.
thread_local DeferredWork* stepDeferred = nullptr;

// A step runs under the sender's hold: one whose sender holds the
// interpreter lock may touch Values, any other must not.
void RunStep(const std::function<void()>& step, DeferredWork* deferred) {
    DeferredWork* const outer = std::exchange(stepDeferred, deferred);
    try {
        step();
    } catch (...) {
        // A failing step must not take the UI thread down with it.
    }
    stepDeferred = outer;
}

void RunLentStep(const PendingStep& pending) {
    if (!pending.lent) {
        RunStep(*pending.step, pending.deferred);
        return;
    }
    BorrowInterpreter borrowed;
    RunStep(*pending.step, pending.deferred);
}

// On the sender, once its step is done.
void RunDeferred(DeferredWork& deferred) {
    if (deferred.empty()) return;
    HoldInterpreter hold;
    for (std::function<void()>& work : deferred) {
        try {
            work();
        } catch (...) {
            // Nothing deferred may end its sender.
        }
        work = nullptr;
    }
    deferred.clear();
}

// Runs every queued step, one at a time, without holding queueMutex.
void DrainQueue() {
    std::unique_lock lock(queueMutex);
    while (!queue.empty()) {
        PendingStep* pending = queue.front();
        queue.pop_front();
        lock.unlock();
        RunLentStep(*pending);
        lock.lock();
        pending->done = true;
        queueChanged.notify_all();
    }
}

bool UiStepReceiver::event(QEvent* event) {
    if (event->type() != stepEventType) {
        return QObject::event(event);
    }
    DrainQueue();
    return true;
}

bool OnUiThread() { return std::this_thread::get_id() == UiThreadId.load(); }

}  // namespace

void RunOnUiThread(const std::function<void()>& step) {
    DeferredWork deferred;
    {
        // A sender that holds the interpreter lock keeps it while it waits:
        // the UI thread never waits for it.
        std::unique_lock lock(queueMutex);
        if (OnUiThread()) {
            // Work deferred here goes to the sender of the step this one is
            // part of; the UI thread itself runs none.
            lock.unlock();
            RunStep(step, stepDeferred);
        } else if (state == UiState::NoFrame) {
            lock.unlock();
            RunStep(step, &deferred);
        } else if (state == UiState::Serving) {
            PendingStep pending{&step, &deferred, HoldsInterpreter()};
            queue.push_back(&pending);
            QCoreApplication::postEvent(receiver.get(), new QEvent(stepEventType));
            queueChanged.notify_all();
            queueChanged.wait(lock, [&] { return pending.done || state != UiState::Serving; });
            if (!pending.done) {
                std::erase(queue, &pending);
            }
        }
    }
    RunDeferred(deferred);
}

void AttachUiThread(QWidget* frame) {
    std::lock_guard lock(queueMutex);
    if (!receiver) {
        receiver = std::make_unique<UiStepReceiver>();
    }
    UiThreadId = std::this_thread::get_id();
    MainWindowHandle = frame;
    state = UiState::Serving;
}

void DetachUiThread() {
    std::lock_guard lock(queueMutex);
    if (state != UiState::Serving) {
        return;
    }
    state = UiState::Closed;
    MainWindowHandle = nullptr;
    // Waiting senders see the state and take their steps back themselves.
    queueChanged.notify_all();
}

void ServeUiThreadUntil(const std::function<bool()>& done) {
    while (!done()) {
        DrainQueue();
        std::unique_lock lock(queueMutex);
        // The timeout covers a `done` that changes without a wake-up.
        queueChanged.wait_for(lock, std::chrono::milliseconds(50), [&] { return !queue.empty() || done(); });
    }
}

bool DeferToStepSender(std::function<void()>& work) {
    if (!stepDeferred) return false;
    stepDeferred->push_back(std::move(work));
    return true;
}

void WakeUiThread() {
    std::lock_guard lock(queueMutex);
    queueChanged.notify_all();
}
