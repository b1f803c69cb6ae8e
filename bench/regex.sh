#!/usr/bin/env bash
# Times large regex calls through the regex_ natives against plain std::regex
# and prints seconds, processor time and peak memory of each; then how long a
# Stop takes to end a deep match, and matches past the stack budget.
# Usage: [CASES="deep ..."] bench/regex.sh [BUILD_DIR]   (a build with nerl_native; default build)
set -euo pipefail
source "$(dirname "$0")/native_bench.sh"
native_bench regex_bench "${1:-}"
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
