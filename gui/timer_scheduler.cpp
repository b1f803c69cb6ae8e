/*
 * Runs one thread that sleeps until the earliest due schedule and calls the tick function for it.
 * Start and Cancel edit the map under the mutex and wake the thread, which then recomputes its
 * deadline.
 */
#include "gui/timer_scheduler.h"

#include <algorithm>

// thread_ is the last member, so Loop starts only once the mutex, map and flags exist.
TimerScheduler::TimerScheduler(TickFunction onTick) : onTick_(std::move(onTick)), thread_([this] { Loop(); }) {}

TimerScheduler::~TimerScheduler() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

uint64_t TimerScheduler::Start(int64_t id, std::chrono::milliseconds period) {
    uint64_t token;
    {
        std::lock_guard lock(mutex_);
        token = nextToken_++;
        schedules_.emplace(token, Schedule{id, period, std::chrono::steady_clock::now() + period});
    }
    changed_.notify_all();
    return token;
}

void TimerScheduler::Cancel(uint64_t token) {
    {
        std::lock_guard lock(mutex_);
        schedules_.erase(token);
    }
    changed_.notify_all();
}

void TimerScheduler::Loop() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        if (schedules_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto next = std::min_element(schedules_.begin(), schedules_.end(),
                                     [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        const auto due = next->second.due;
        if (std::chrono::steady_clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;
        }
        // The id is copied and the next deadline set before unlocking, because Cancel may erase
        // this entry while the tick runs.
        const int64_t id = next->second.id;
        // Each deadline steps from the old one, not from now. With a 100 ms period and a tick that
        // takes 250 ms, the ticks due at 200 and 300 run straight after it.
        next->second.due = due + next->second.period;
        lock.unlock();
        try {
            onTick_(id);
        } catch (...) {
            // A failing delivery must not end the scheduler.
        }
        lock.lock();
    }
}
