// A long parse (a large generated text run by `run`): one for a run that has
// been stopped ends early without a report, and one that runs long lets the
// threads waiting for the interpreter lock take their turns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "interpreter/embedding.h"
#include "interpreter/program.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/value.h"
#include "support/script_harness.h"

namespace {

std::string LongProgram(int statements) {
    std::string text = "main(){\n";
    for (int k = 0; k < statements; ++k) text += "a = a + 1;\n";
    return text + "return a;\n}\n";
}

TEST(LongParse, AParseForAStoppedRunEndsEarlyWithoutAReport) {
    const std::string text = LongProgram(100000);
    HoldInterpreter hold;
    const auto run = std::make_shared<ScriptRun>();
    RunScope current(run);
    const Program whole = ParseProgramText(text, "long.ne", "");
    EXPECT_EQ(whole.parseError, "");
    const size_t wholeNodes = whole.context->nodes.size();

    run->Stop();
    OutputCapture output;
    const Program cut = ParseProgramText(text, "long.ne", "");
    EXPECT_LT(cut.context->nodes.size(), wholeNodes / 10);
    EXPECT_EQ(output.Text(), "");
    EXPECT_EQ(RunScriptText(text, "", {}, Value(), "long.ne").type, ValueType::Undefined);
    EXPECT_EQ(output.Text(), "");
}

TEST(LongParse, AThreadWaitingForTheLockRunsDuringALongParse) {
    const std::string text = LongProgram(200000);
    HoldInterpreter hold;
    std::atomic<bool> parsing{false};
    std::atomic<bool> ranDuringParse{false};
    std::thread waiting([&] {
        HoldInterpreter taken;
        ranDuringParse = parsing.load();
    });
    while (!InterpreterSwitchWanted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    parsing = true;
    const Program program = ParseProgramText(text, "long.ne", "");
    parsing = false;
    {
        WaitOutsideInterpreter outside;
        waiting.join();
    }
    EXPECT_TRUE(ranDuringParse);
    EXPECT_EQ(program.parseError, "");
}

}  // namespace
