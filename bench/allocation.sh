#!/usr/bin/env bash
# Instructions per operator new and delete pair (32 bytes) under callgrind:
# the standard library's operator new, and the budget's outside and inside a
# BudgetScope.
# Usage: bench/allocation.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -I"$root" "$root/bench/allocation_bench.cpp" -o "$out/standard" -lpthread
g++ -std=c++20 -O2 -DNERL_BUDGET -I"$root" "$root/bench/allocation_bench.cpp" \
    "$root/platform/memory/memory_budget.cpp" -o "$out/budget" -lpthread
count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | sed -n 's/.*Collected : //p'
}
pairs=1000000
for variant in "standard" "budget" "budget run"; do
    set -- $variant
    base=$(count "$out/$1" 0 ${2:-})
    full=$(count "$out/$1" "$pairs" ${2:-})
    echo "$variant: $(( (full - base) / pairs )) instructions per pair"
done
