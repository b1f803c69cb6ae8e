/*
 * Checks GUI timers from inside real script runs. A prelude defines `gui`, which calls the native
 * entry, and `tick`, which prints the timer it receives. Each script prints marker lines between
 * sleeps. `TicksBetween` counts the tick lines between those markers, and the bounds are loose to
 * allow for scheduling jitter. The second test also checks that the timer registry is empty once a
 * run ends.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gui/gui_registry.h"
#include "gui_services_support.h"
#include "host/runner.h"

namespace {

// `gui` looks up the native function in the global "__G__" arguments and calls it with the
// request. `tick` prints "tick" followed by its argument.
const std::string Prelude =
    "func gui(r){ return _fun(\"cfun\", _getargv(\"__G__\")[\"cfun_NativeFun\"], r); }\n"
    "func tick(t){ print(\"tick\", t); }\n";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Ticks printed between the line starting with `from` and the one starting with `to`.
int TicksBetween(const std::vector<std::string>& lines, const std::string& from, const std::string& to) {
    int ticks = 0;
    bool inside = from.empty();
    for (const std::string& line : lines) {
        if (!from.empty() && line.rfind(from, 0) == 0) inside = true;
        if (!to.empty() && line.rfind(to, 0) == 0) break;
        if (inside && line.rfind("tick", 0) == 0) ++ticks;
    }
    return ticks;
}

TEST(GuiTimers, TicksStopAndRestart) {
    ServicesTestApplication();
    // A 50 ms timer running for 420 ms should tick about eight times. SetTimer with no option
    // stops it, option 1 restarts it and option 0 stops it again. The last SetTimer names 5, which
    // is no timer, and prints 0.
    const RunResult run =
        RunScript(Prelude +
                      "main(){ r = {\"type\": \"CreateTimer\", \"interval\": 0.05, \"command\": tick};\n"
                      " t = gui(r); print(\"made\", t, _len(r));\n"
                      " _fun(\"time_sleep\", 420);\n"
                      " print(\"stopped\", gui({\"type\": \"SetTimer\", \"timer\": t}));\n"
                      " _fun(\"time_sleep\", 200); print(\"quiet\");\n"
                      " gui({\"type\": \"SetTimer\", \"timer\": t, \"option\": 1});\n"
                      " _fun(\"time_sleep\", 300); print(\"end\");\n"
                      " gui({\"type\": \"SetTimer\", \"timer\": t, \"option\": 0}); _fun(\"time_sleep\", 100);\n"
                      " print(gui({\"type\": \"SetTimer\", \"timer\": 5, \"option\": 1})); }\n",
                  "");
    EXPECT_EQ(run.error, "");
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_FALSE(lines.empty());
    // "made <handle> 7": type, interval, command, window, param, global, curdir.
    const std::string made = lines[0];
    ASSERT_EQ(made.rfind("made ", 0), 0u);
    // Print ends each value with a space, so the line is "made <handle> 7 ". Searching back from
    // size - 2 finds the space before "7". For "made H 7 ", that is index 6, and substr(5, 1) is
    // "H".
    const std::string handle = made.substr(5, made.rfind(' ', made.size() - 2) - 5);
    EXPECT_EQ(made.substr(made.size() - 3), " 7 ");
    for (const std::string& line : lines) {
        if (line.rfind("tick", 0) == 0) {
            // Every tick must carry the handle that CreateTimer returned.
            EXPECT_EQ(line, "tick " + handle + " ");
        }
    }
    const int early = TicksBetween(lines, "made", "stopped");
    // 420 ms at 50 ms gives about 8 ticks. The range of 4 to 9 allows for late starts and jitter.
    EXPECT_GE(early, 4);
    EXPECT_LE(early, 9);
    // At most one tick may still arrive after the stop.
    EXPECT_LE(TicksBetween(lines, "stopped", "quiet"), 1);
    EXPECT_GE(TicksBetween(lines, "quiet", "end"), 2);
    // SetTimer on an unknown timer answers 0.
    EXPECT_EQ(lines.back(), "0 ");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "stopped 0 "), lines.end());
}

TEST(GuiTimers, TheEndOfTheRunEndsEveryTimer) {
    ServicesTestApplication();
    // The interval of 0 runs at the minimum period. The second timer has no command and names
    // window 1001, and the script never stops it.
    const RunResult run = RunScript(
        Prelude +
            "main(){ t = gui({\"type\": \"CreateTimer\", \"interval\": 0, \"command\": tick});\n"
            " gui({\"type\": \"CreateTimer\", \"interval\": 0.01, \"window\": 1001}); _fun(\"time_sleep\", 300);\n"
            " gui({\"type\": \"SetTimer\", \"timer\": t}); _fun(\"time_sleep\", 50); }\n",
        "");
    EXPECT_EQ(run.error, "");
    // The 10 ms minimum period: about thirty ticks in 300 ms.
    EXPECT_GE(TicksBetween(Lines(run.output), "", ""), 4);
    // Once the run is over, even the timer the script never stopped must be gone from the
    // registry, which is read under its lock.
    GuiRegistryGuard guard(GuiRegistryLock);
    EXPECT_TRUE(TimerRegistry.empty());
}

}  // namespace
