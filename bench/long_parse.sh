#!/usr/bin/env bash
# How soon Stop ends long work on a text, and how long another script thread
# goes without a step meanwhile: a nested run of 300,000 statements,
# json_parse of a 40 MB document, and the run of the statements json_parse
# writes for a 4 MB one.
# Usage: [CASES="run json jsonrun"] bench/long_parse.sh [BUILD_DIR]   (a build with nerl_native; default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target nerl_native nerl_interpreter nerl_threads nerl_memory >/dev/null
out="$build/bench"
mkdir -p "$out"
g++ -std=c++20 -O2 -I"$root" "$root/bench/long_parse_bench.cpp" -o "$out/long_parse_bench" \
    "$build/native/libnerl_native.a" "$build/interpreter/libnerl_interpreter.a" \
    "$build/platform/threads/libnerl_threads.a" "$build/platform/memory/libnerl_memory.a" \
    -lsqlite3 -ljsoncpp -lpthread
for name in ${CASES:-run json jsonrun}; do
    "$out/long_parse_bench" "$name"
done
