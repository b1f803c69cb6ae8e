// Long work on a large generated text (run by `run`): parsing, preparing,
// laying out frames, compiling, running its statements and freeing its
// tree. Each stage lets the threads waiting for the interpreter lock take
// their turns as it goes, and one for a stopped run ends early without a
// report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "interpreter/compiled.h"
#include "interpreter/embedding.h"
#include "interpreter/frame_layout.h"
#include "interpreter/interpreter.h"
#include "interpreter/load_program.h"
#include "interpreter/prepare_nodes.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/value.h"
#include "support/script_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string LongProgram(int statements) {
    std::string text = "main(){\na = 0;\n";
    for (int k = 0; k < statements; ++k) text += "a = a + 1;\n";
    return text + "return a;\n}\n";
}

constexpr int kStatements = 30000;

TEST(LongParse, AParseForAStoppedRunEndsEarlyWithoutAReport) {
    const std::string text = LongProgram(100000);
    HoldInterpreter hold;
    const auto run = std::make_shared<ScriptRun>();
    RunScope current(run);
    const Program whole = LoadProgram(text, "long.ne", "");
    EXPECT_EQ(whole.parseError, "");
    const size_t wholeNodes = whole.context->nodes.size();

    run->Stop();
    OutputCapture output;
    const Program cut = LoadProgram(text, "long.ne", "");
    EXPECT_LT(cut.context->nodes.size(), wholeNodes / 10);
    EXPECT_EQ(output.Text(), "");
    EXPECT_EQ(RunScriptText(text, "", {}, Value(), "long.ne").type, ValueType::Undefined);
    EXPECT_EQ(output.Text(), "");
}

// A thread that waits for the interpreter lock while a stage runs: on its
// turn it notes whether the stage was under way and presses Stop for the
// run.
class TurnTaker {
public:
    explicit TurnTaker(ScriptRun& run)
        : thread_([this, &run] {
              HoldInterpreter taken;
              turnInStage_ = inStage_.load();
              stoppedAt_ = Clock::now();
              run.Stop();
          }) {}
    ~TurnTaker() {
        WaitOutsideInterpreter outside;
        if (thread_.joinable()) thread_.join();
    }
    TurnTaker(const TurnTaker&) = delete;
    TurnTaker& operator=(const TurnTaker&) = delete;

    // Right before the stage, under the lock: waits until the thread asks
    // for its turn, so that the stage's first pause point gives it.
    void StageBegins() {
        while (!InterpreterSwitchWanted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        inStage_ = true;
    }
    // Right after the stage: whether the thread had its turn during it, and
    // how long the stage went on after its Stop.
    void StageEnded() {
        endedAt_ = Clock::now();
        inStage_ = false;
        WaitOutsideInterpreter outside;
        thread_.join();
    }
    bool TurnInStage() const { return turnInStage_; }
    Clock::duration StopToEnd() const { return endedAt_ - stoppedAt_; }

private:
    std::atomic<bool> inStage_{false};
    bool turnInStage_ = false;
    Clock::time_point stoppedAt_;
    Clock::time_point endedAt_;
    std::thread thread_;
};

AstNode* ProgramNodeOf(const Program& program) {
    for (AstNode* node : program.context->nodes) {
        if (node == program.root) return node;
    }
    return nullptr;
}

// A stage of the work on a long text. Under the interpreter lock and in
// the run, `ready` does the work before the stage and answers the stage:
// true when it went to its end.
struct LongStage {
    const char* name;
    std::function<std::function<bool()>()> ready;
    // False for a stage that goes on to its end, stopped run or not.
    bool endsEarlyOnStop;
};

std::vector<LongStage> LongStages() {
    const auto parsed = [] {
        return std::make_shared<Program>(LoadProgram(LongProgram(kStatements), "long.ne", ""));
    };
    return {
        {"lexing and parsing",
         [] { return [] { return LoadProgram(LongProgram(kStatements), "long.ne", "").parseError.empty(); }; },
         true},
        {"preparing", [parsed] { return [program = parsed()] { return PrepareNodes(*program->context); }; }, true},
        {"laying out frames",
         [parsed] {
             const std::shared_ptr<Program> program = parsed();
             AstNode* root = ProgramNodeOf(*program);
             root->frameLaidOut() = false;
             root->localIds().clear();
             root->localNames().clear();
             const AstNode* last = nullptr;
             for (const AstNode* node : program->context->nodes) {
                 if (node->kind == NodeKind::VariableNode) {
                     node->slotHint().store(-1);
                     last = node;
                 }
             }
             return [program, root, last] {
                 PausingWork pauses;
                 LayOutFrame(root, pauses);
                 return last->slotHint().load() >= 0;
             };
         },
         true},
        {"compiling",
         [parsed] {
             const std::shared_ptr<Program> program = parsed();
             const NodeList& statements = program->root->mainBody()->block()->statements();
             for (AstNode* statement : statements) statement->compiled = nullptr;
             return [program, last = statements.back()] {
                 PausingWork pauses;
                 CompileProgram(*program->context, {}, program->root, pauses);
                 return last->compiled != nullptr;
             };
         },
         true},
        {"running its statements",
         [parsed] {
             return [program = parsed()] {
                 Interpreter interpreter(std::move(*program));
                 return interpreter.Run().type == ValueType::Int;
             };
         },
         true},
        {"freeing its tree",
         [parsed] {
             return [program = parsed()] {
                 ProgramContext::ReleaseInSteps(std::move(program->context));
                 return true;
             };
         },
         false},
    };
}

TEST(LongParse, EveryLongStageGivesTurnsAndEndsSoonOnStop) {
    for (const LongStage& stage : LongStages()) {
        SCOPED_TRACE(stage.name);
        HoldInterpreter hold;
        const auto run = std::make_shared<ScriptRun>();
        RunScope current(run);
        OutputCapture output;
        std::function<bool()> work = stage.ready();
        TurnTaker taker(*run);
        taker.StageBegins();
        const bool finished = work();
        taker.StageEnded();
        work = nullptr;
        EXPECT_TRUE(taker.TurnInStage());
        if (stage.endsEarlyOnStop) {
            EXPECT_FALSE(finished);
            EXPECT_LT(taker.StopToEnd(), std::chrono::seconds(1));
        }
        EXPECT_EQ(output.Text(), "");
    }
}

TEST(LongParse, AStoppedRunLeavesItsTreeToBeFreedAside) {
    HoldInterpreter hold;
    const auto run = std::make_shared<ScriptRun>();
    RunScope current(run);
    Program program = LoadProgram(LongProgram(kStatements), "long.ne", "");
    const std::weak_ptr<ProgramContext> tree = program.context;
    run->Stop();
    ProgramContext::ReleaseInSteps(std::move(program.context));
    // Freed by a thread that takes the lock, which this one holds.
    EXPECT_FALSE(tree.expired());
    WaitOutsideInterpreter outside;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(30);
    while (!tree.expired() && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(tree.expired());
}

}  // namespace
