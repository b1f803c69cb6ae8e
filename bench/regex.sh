#!/usr/bin/env bash
# Times large regex calls through the regex_ natives against plain std::regex
# and prints seconds, processor time and peak memory of each; then how long a
# Stop takes to end a deep match, and matches past the stack budget.
# Usage: [CASES="deep ..."] bench/regex.sh [BUILD_DIR]   (a build with nerl_native; default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target nerl_native nerl_interpreter nerl_threads nerl_memory >/dev/null
out="$build/bench"
mkdir -p "$out"
g++ -std=c++20 -O2 -I"$root" "$root/bench/regex_bench.cpp" -o "$out/regex_bench" \
    "$build/native/libnerl_native.a" "$build/interpreter/libnerl_interpreter.a" \
    "$build/platform/threads/libnerl_threads.a" "$build/platform/memory/libnerl_memory.a" \
    -lsqlite3 -ljsoncpp -lpthread
for name in ${CASES:-dates literal spaces xplus deep groups xrun}; do
    for mode in plain nerl; do
        "$out/regex_bench" "$mode" "$name"
    done
done
if [ -z "${CASES:-}" ]; then
    "$out/regex_bench" stop xrun4
    "$out/regex_bench" nerl toodeep
    "$out/regex_bench" nerl toodeep16
fi
