#!/usr/bin/env bash
# Builds everything and runs every test: the full build in build/, then the
# interpreter core again under AddressSanitizer and UBSan in build-asan/, and
# the core's thread tests under ThreadSanitizer in build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# Widget and sound tests run headless.
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNERL_SANITIZE=ON -DNERL_CORE_ONLY=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs" --timeout 600)

# Deep-recursion tests need more stack than ThreadSanitizer leaves; the
# thread, lock, callback and value tests are the ones it is for.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNERL_THREAD_SANITIZE=ON -DNERL_CORE_ONLY=ON
cmake --build build-tsan -j "$jobs"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" --timeout 600 \
    -R 'ScriptThreads|RunLifetime|ScriptLock|NativeLibrary|Embedding|ValueTest')
