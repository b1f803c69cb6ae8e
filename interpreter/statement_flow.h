#pragma once
// The one rule for the signals a statement leaves on its value, for every
// list of statements the general evaluation and the compiled forms run.

#include <cstdint>

#include "interpreter/value.h"

// The list a statement runs in: a function's, method's or class's body
// (main's block too), a loop's body, or a branch of an if, whose signals
// are its enclosing list's.
enum class StatementList : uint8_t { Body, Loop, Branch };

// Where a statement's signal takes its list: on to the next statement; out
// of the list, the signal on the value (a return, or a branch's break or
// continue); the loop's pass or the loop itself ended; or a break/continue
// with no loop to end, which the body reports.
enum class StatementEnd : uint8_t { Next, Leave, EndPass, EndLoop, Misplaced };

[[gnu::always_inline]] inline StatementEnd EndOf(StatementList list, FlowSignal signal) {
    switch (signal) {
        case FlowSignal::Return:
            return StatementEnd::Leave;
        case FlowSignal::Break:
            return list == StatementList::Loop     ? StatementEnd::EndLoop
                   : list == StatementList::Branch ? StatementEnd::Leave
                                                   : StatementEnd::Misplaced;
        case FlowSignal::Continue:
            return list == StatementList::Loop     ? StatementEnd::EndPass
                   : list == StatementList::Branch ? StatementEnd::Leave
                                                   : StatementEnd::Misplaced;
        default:  // none, and an operand error already reported
            return StatementEnd::Next;
    }
}

// One pass of a loop body, run(statement) running each statement into
// out: false when the loop ends there (out holds a Return, or was reset at
// a Break).
template <class Body, class Run>
[[gnu::always_inline]] inline bool RunLoopPass(const Body& body, Value& out, Run run) {
    for (const auto* statement : body) {
        run(statement);
        if (__builtin_expect(out.signal == FlowSignal::None, 1)) continue;
        switch (EndOf(StatementList::Loop, out.signal)) {
            case StatementEnd::Next:
                continue;
            case StatementEnd::EndLoop:
                ValueReset(out);
                return false;
            case StatementEnd::EndPass:
                return true;
            default:
                return false;
        }
    }
    return true;
}
