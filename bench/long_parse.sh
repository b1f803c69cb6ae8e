#!/usr/bin/env bash
# How soon Stop ends long work on a text, and how long another script thread
# goes without a step meanwhile: a nested run of 300,000 statements,
# json_parse of a 40 MB document, and the run of the statements json_parse
# writes for a 4 MB one.
# Usage: [CASES="run json jsonrun"] bench/long_parse.sh [BUILD_DIR]   (a build with nerl_native; default build)
set -euo pipefail
source "$(dirname "$0")/native_bench.sh"
native_bench long_parse_bench "${1:-}"
for name in ${CASES:-run json jsonrun}; do
    "$out/long_parse_bench" "$name"
done
