#!/usr/bin/env python3
"""Times each Nerl benchmark script against its Python 3 twin.

Usage: bench/run.py [--build-dir DIR] [--no-build] [--runs N] [NAME ...]

Builds the run_script driver in a release configuration (default build
directory: build-bench at the repository root), runs every <name>.ne with it
and <name>.py with the running Python, checks that both print the same
words, and prints three tables: the work (median CPU seconds of N
runs, each side's empty-script start-up subtracted) with the ratio
Nerl / Python and the worst ratio; the growth cases (time at 4x the work over
time at 1x); the peak memory of the memory cases above an empty script's.

The start-up varies from run to run by as much as some rows' work, and the
machine's speed drifts: so each run of a script follows a run of its side's
empty script, the two sides take turns, and each run's work is its time
less the start-up measured just before it.
"""

import argparse
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import tempfile

BENCH = pathlib.Path(__file__).resolve().parent
ROOT = BENCH.parent
WORK = ["fib", "build_and_call", "objects", "nested_calls", "array_sum", "printf_lines", "sorting", "int_loop",
        "string_methods", "dict_keys", "map_function", "sprintf_format", "dict_int_keys", "nested_index", "float_math",
        "file_lines", "priority_queue", "set_operations", "json_import", "parse_lines", "regex_lines",
        "mini_interpreter", "merge_sort", "binary_trees", "word_counts", "report_text"]
GROWTH = ["grow_concat", "grow_append", "grow_dict", "grow_index"]
MEMORY = ["mem_array", "mem_dict", "mem_objects"]
# With PYTHONUNBUFFERED set CPython writes every printed line on its own;
# Python runs with buffered output, as it does when a user starts it.
ENVIRONMENT = {key: value for key, value in os.environ.items() if key != "PYTHONUNBUFFERED"}


def build(build_dir: pathlib.Path) -> None:
    if not (build_dir / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", "run_script"], check=True)


def parse_and_build(parser: argparse.ArgumentParser) -> tuple:
    """The options every bench takes ([--build-dir DIR] [--no-build] [NAME ...])
    beside those already on parser, and the build folder, built unless
    --no-build."""
    parser.add_argument("--build-dir", default=str(ROOT / "build-bench"))
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("names", nargs="*")
    options = parser.parse_args()
    build_dir = pathlib.Path(options.build_dir)
    if not options.no_build:
        build(build_dir)
    return options, build_dir


def run_once(command: list, usage) -> tuple:
    """CPU seconds (user + system), peak resident kilobytes and the printed
    words of one run. CPU time rather than wall-clock time keeps the figures
    steady on a machine shared with other work; it is read from the
    children's resource usage, to the microsecond (/usr/bin/time prints
    hundredths), and /usr/bin/time gives the peak."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", usage.name] + command, cwd=BENCH,
                          capture_output=True, env=ENVIRONMENT)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{done.stdout.decode(errors='replace')}"
                 f"{done.stderr.decode(errors='replace')}")
    usage.seek(0)
    peak = int(usage.read().split()[-1])
    seconds = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    return seconds, peak, done.stdout.split()


class Side:
    """One language's runs of a script, each after a run of its empty script."""

    def __init__(self, command: list, empty: list):
        self.command, self.empty = command, empty
        self.work, self.startups, self.peaks, self.empty_peaks, self.words = [], [], [], [], None

    def run(self, usage) -> None:
        startup, empty_peak, _ = run_once(self.empty, usage)
        seconds, peak, self.words = run_once(self.command, usage)
        self.work.append(max(seconds - startup, 1e-4))
        self.startups.append(startup)
        self.peaks.append(peak)
        self.empty_peaks.append(empty_peak)

    def seconds(self) -> float:
        return statistics.median(self.work)


def pair(driver: pathlib.Path, name: str, runs: int) -> tuple:
    nerl = Side([str(driver), f"./{name}.ne"], [str(driver), "./empty.ne"])
    python = Side([sys.executable, f"{name}.py"], [sys.executable, "empty.py"])
    with tempfile.NamedTemporaryFile(mode="r") as usage:
        for _ in range(runs):
            nerl.run(usage)
            python.run(usage)
    if nerl.words != python.words:
        sys.exit(f"{name}: outputs differ: {nerl.words[:20]} versus {python.words[:20]}")
    return nerl, python


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    options, build_dir = parse_and_build(parser)
    driver = build_dir / "tests" / "run_script"
    chosen = set(options.names)

    def wanted(name: str) -> bool:
        return not chosen or name in chosen

    empty_nerl, empty_python = pair(driver, "empty", options.runs)
    print(f"start-up (CPU): Nerl {statistics.median(empty_nerl.startups) * 1000:.1f} ms, "
          f"{max(empty_nerl.peaks) / 1024:.1f} MB; Python {statistics.median(empty_python.startups) * 1000:.1f} ms, "
          f"{max(empty_python.peaks) / 1024:.1f} MB")

    worst = None
    print(f"\n{'work':<16}{'Nerl s':>10}{'Python s':>10}{'ratio':>8}")
    for name in WORK:
        if not wanted(name):
            continue
        nerl, python = pair(driver, name, options.runs)
        nerl_seconds, python_seconds = nerl.seconds(), python.seconds()
        ratio = nerl_seconds / python_seconds
        worst = max(worst or (0, ""), (ratio, name))
        print(f"{name:<16}{nerl_seconds:>10.3f}{python_seconds:>10.3f}{ratio:>8.2f}")
    if worst:
        print(f"worst ratio: {worst[0]:.2f} ({worst[1]})")

    rows = [name for name in GROWTH if wanted(name)]
    if rows:
        print(f"\n{'growth':<16}{'Nerl 1x':>9}{'Nerl 4x':>9}{'4x/1x':>7}{'Py 1x':>9}{'Py 4x':>9}{'4x/1x':>7}")
    for name in rows:
        small_nerl, small_python = pair(driver, f"{name}_1x", options.runs)
        large_nerl, large_python = pair(driver, f"{name}_4x", options.runs)
        values = [side.seconds() for side in (small_nerl, large_nerl, small_python, large_python)]
        print(f"{name:<16}{values[0]:>9.3f}{values[1]:>9.3f}{values[1] / values[0]:>7.1f}"
              f"{values[2]:>9.3f}{values[3]:>9.3f}{values[3] / values[2]:>7.1f}")

    rows = [name for name in MEMORY if wanted(name)]
    if rows:
        print(f"\n{'peak memory':<16}{'Nerl MB':>9}{'+empty':>8}{'Py MB':>9}{'+empty':>8}")
    for name in rows:
        nerl, python = pair(driver, name, 1)
        print(f"{name:<16}{nerl.peaks[0] / 1024:>9.1f}{(nerl.peaks[0] - nerl.empty_peaks[0]) / 1024:>8.1f}"
              f"{python.peaks[0] / 1024:>9.1f}{(python.peaks[0] - python.empty_peaks[0]) / 1024:>8.1f}")


if __name__ == "__main__":
    main()
