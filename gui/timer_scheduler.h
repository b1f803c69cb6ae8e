#pragma once
// Periodic ticks from one scheduler thread with steady-clock deadlines. Each
// tick calls the tick function on the scheduler thread; ticks that fall due
// while it runs follow one after another, none is skipped here.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class TimerScheduler {
public:
    using TickFunction = std::function<void(int64_t id)>;

    explicit TimerScheduler(TickFunction onTick);
    ~TimerScheduler();
    TimerScheduler(const TimerScheduler&) = delete;
    TimerScheduler& operator=(const TimerScheduler&) = delete;

    // Starts ticking `id` every `period`, the first tick one period from now.
    // Returns the token that names this schedule (never 0).
    uint64_t Start(int64_t id, std::chrono::milliseconds period);

    // Ends the schedule; a tick already under way is not waited for.
    void Cancel(uint64_t token);

private:
    struct Schedule {
        int64_t id;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
    };

    void Loop();

    TickFunction onTick_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint64_t, Schedule> schedules_;
    uint64_t nextToken_ = 1;
    bool ending_ = false;
    std::thread thread_;
};
