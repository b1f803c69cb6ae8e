// A deep copy made for a run that has been stopped ends early: Stop does not
// wait for a large copy that nobody will see.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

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

}  // namespace
