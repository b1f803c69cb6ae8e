// A large deep copy: one made for a run that has been stopped ends early, so
// that Stop does not wait for a copy that nobody will see; and one that runs
// long lets the threads waiting for the interpreter lock take their turns,
// which may change the source meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "interpreter/interpreter.h"
#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/value.h"

namespace {

// How many elements of the copy hold the source's INT 1.
long CopiedElements(const Value& copy) {
    const auto& elements = copy.array()->elements;
    return std::count_if(elements.begin(), elements.end(),
                         [](const Value& element) { return element.type == ValueType::Int && element.integer() == 1; });
}

TEST(DeepCopyStop, ACopyForAStoppedRunEndsEarly) {
    constexpr long kElements = 100000;
    HoldInterpreter hold;
    const auto run = std::make_shared<ScriptRun>();
    RunScope current(run);
    Value source = MakeArrayValue(0);
    source.array()->elements.assign(kElements, Value(1));

    Value whole;
    Interpreter::DeepCopy(source, whole);
    EXPECT_EQ(CopiedElements(whole), kElements);

    run->Stop();
    Value cut;
    Interpreter::DeepCopy(source, cut);
    EXPECT_LT(CopiedElements(cut), kElements);
}

Value IntArray(size_t count) {
    Value array = MakeArrayValue(0);
    array.array()->elements.assign(count, Value(1));
    return array;
}

// Waits until a thread has waited a switch interval for the lock.
void AwaitSwitchWanted() {
    while (!InterpreterSwitchWanted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(DeepCopyTurns, AThreadWaitingForTheLockRunsDuringALongCopy) {
    HoldInterpreter hold;
    const Value source = IntArray(2000000);
    std::atomic<bool> copying{false};
    std::atomic<bool> ranDuringCopy{false};
    std::thread waiting([&] {
        HoldInterpreter taken;
        ranDuringCopy = copying.load();
    });
    AwaitSwitchWanted();
    copying = true;
    Value copy;
    Interpreter::DeepCopy(source, copy);
    copying = false;
    {
        WaitOutsideInterpreter outside;
        waiting.join();
    }
    EXPECT_TRUE(ranDuringCopy);
    EXPECT_EQ(CopiedElements(copy), 2000000);
}

// Another thread empties, refills and drops the containers being copied
// whenever it has a turn: the copy gets some prefix of them, reading only
// live storage (the sanitizer builds check that).
TEST(DeepCopyTurns, ChangesToTheSourceDuringTheTurnsLeaveTheCopySound) {
    HoldInterpreter hold;
    Value source = MakeArrayValue(0);
    for (int i = 0; i < 64; ++i) source.array()->elements.push_back(IntArray(20000));
    std::atomic<bool> done{false};
    std::thread changing([&] {
        for (int turn = 0; !done; ++turn) {
            HoldInterpreter taken;
            std::vector<Value>& rows = source.array()->elements;
            if (turn % 3 == 0) rows.resize(rows.size() / 2);
            if (turn % 3 == 1) rows.assign(64, IntArray(20000));
            if (turn % 3 == 2 && !rows.empty()) rows.front() = Value(2);
            WaitOutsideInterpreter outside;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int k = 0; k < 20; ++k) {
        Value copy;
        Interpreter::DeepCopy(source, copy);
        ASSERT_EQ(copy.type, ValueType::Array);
        EXPECT_LE(copy.array()->elements.size(), 64u);
    }
    done = true;
    WaitOutsideInterpreter outside;
    changing.join();
}

}  // namespace
