#!/usr/bin/env python3
"""Peak memory of many nested runs: bench/memory/nested_runs.ne with 100 and with
20,000 run_tag pages, each of which defines a class.

Usage: bench/nested_runs_memory.py [--build-dir DIR]

Uses the run_script driver that bench/run.py builds (default build
directory: build-bench at the repository root) and prints the peak resident
memory of each run and the difference, which must stay within a few MB.
"""

import argparse
import os
import pathlib
import subprocess
import sys

BENCH = pathlib.Path(__file__).resolve().parent
ROOT = BENCH.parent


def peak_kilobytes(driver: pathlib.Path, runs: int) -> int:
    environment = dict(os.environ, NESTED_RUNS=str(runs))
    child = subprocess.Popen([str(driver), "nested_runs.ne"], cwd=BENCH / "memory", env=environment,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    output = child.stdout.read().decode().split()
    child.stdout.close()
    child.stderr.close()
    if status != 0 or not output or output[0] != str(runs):
        sys.exit(f"nested_runs.ne with {runs} pages failed: {output}")
    return usage.ru_maxrss


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=str(ROOT / "build-bench"))
    driver = pathlib.Path(parser.parse_args().build_dir).resolve() / "tests" / "run_script"
    few = peak_kilobytes(driver, 100)
    many = peak_kilobytes(driver, 20000)
    print(f"peak memory, 100 pages:    {few / 1024:8.1f} MB")
    print(f"peak memory, 20,000 pages: {many / 1024:8.1f} MB")
    print(f"growth:                    {(many - few) / 1024:8.1f} MB")


if __name__ == "__main__":
    main()
