#!/usr/bin/env bash
# Builds everything and runs every test: the full build in build/, the
# memory-exhaustion tests again in a Release build in build-release/, then the
# interpreter core again under AddressSanitizer and UBSan in build-asan/, the
# editor and GUI tests of run lifetimes under them in build-asan-gui/, the
# core's thread tests under ThreadSanitizer in build-tsan/, and last fuzzes
# the evaluator and the dicts with clang's libFuzzer in build-fuzz/. ctest
# runs every end-to-end script twice: as the editor runs it, and with
# NERL_GENERAL_EVAL=1 (the general evaluation alone), against the same
# expected output and errors.
# Every build treats a compiler warning as an error. NERL_JOBS sets the
# number of build and test jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${NERL_JOBS:-$(nproc)}
# Widget and sound tests run headless.
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

cmake -S . -B build -G Ninja -DNERL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

# Running out of memory in the optimised build as users run it, block caches
# and all: only the driver, the editor's test of it and the budget's own
# tests are built.
cmake -S . -B build-release -G Ninja -DNERL_WERROR=ON -DCMAKE_BUILD_TYPE=Release
cmake --build build-release -j "$jobs" --target run_script editor_frame_memory_exhaustion memory_memory_budget
(cd build-release && ctest --output-on-failure -j "$jobs" --timeout 300 \
    -R '^(script\.memory_limit\.|FrameMemoryTest\.|MemoryBudgetTest\.)')

cmake -S . -B build-asan -G Ninja -DNERL_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DNERL_SANITIZE=ON -DNERL_CORE_ONLY=ON
cmake --build build-asan -j "$jobs"
# Leak checks are on: a block still unreachable at exit fails its test.
# tests/lsan.supp names the third-party blocks kept until exit.
# The end-to-end scripts compare standard error exactly: no list of the
# suppressions used.
export ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 600)

# Only the test programs where callbacks, timers, replies and script threads
# meet the end of a run are built here, with the libraries they need, and the
# end-to-end scripts through run_script. A runaway nested run ends by an
# exception thrown hundreds of MB down the stack, where AddressSanitizer
# cannot follow (it gives up clearing the stack beyond 64 MB).
asan_gui_tests=(editor_frame_run_lifetime editor_frame_runs editor_ui_latency gui_gui_services_http
                gui_gui_services_timers gui_gui_services_dialogs gui_gui_callback_failures run_script
                nerl_script_folders)
cmake -S . -B build-asan-gui -G Ninja -DNERL_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DNERL_SANITIZE=ON
cmake --build build-asan-gui -j "$jobs" --target "${asan_gui_tests[@]}"
# Loading and colouring a 5 MB file is about documents, not runs; in this
# build it takes half a minute and its pauses are past the widened bound:
# build/ runs that test.
(cd build-asan-gui && ctest --output-on-failure -j "$jobs" --timeout 600 \
    -R '^(FrameRunLifetimeTest|FrameRunTest|UiLatencyTest|HttpRequests|GuiTimers|DialogsInCallbacks|CallbackFailures)\.' \
    -E 'UiLatencyTest\.LargeFilesLoadAndColour')
# Not beside the latency tests, which measure the editor's pauses. The
# scripts run both ways here too, as in build/.
(cd build-asan-gui && ctest --output-on-failure -j "$jobs" --timeout 600 -R '^script(_general)?\.' -E 'runaway')

# Deep-recursion tests need more stack than ThreadSanitizer leaves; the
# thread, lock, callback, value and copy tests are the ones it is for.
cmake -S . -B build-tsan -G Ninja -DNERL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNERL_THREAD_SANITIZE=ON -DNERL_CORE_ONLY=ON
cmake --build build-tsan -j "$jobs"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" --timeout 600 \
    -R 'ScriptThreads|RunLifetime|ScriptLock|NativeLibrary|Embedding|ValueTest|StackThread|InterpreterLock|DeepCopy|LongParse')

# The evaluator and the dict layout under libFuzzer (clang), for a bounded
# time each: script texts run with a short time budget, seeded with the
# end-to-end scripts, and byte strings read as operations on dicts and sets
# that are checked against std::map and std::set. New inputs are kept in
# build-fuzz/corpus-*.
cmake -S . -B build-fuzz -G Ninja -DNERL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DNERL_CORE_ONLY=ON -DNERL_FUZZ=ON
cmake --build build-fuzz -j "$jobs" --target fuzz_evaluator fuzz_dict
mkdir -p build-fuzz/corpus-evaluator build-fuzz/corpus-dict
build-fuzz/bin/fuzz_evaluator -max_total_time=25 -max_len=2048 -rss_limit_mb=4096 -close_fd_mask=1 build-fuzz/corpus-evaluator \
    tests/scripts/{arrays,classes,dicts,errors,evaluation,functions,indexes,printf,programs,stores,strings}
build-fuzz/bin/fuzz_dict -max_total_time=15 build-fuzz/corpus-dict
