#!/usr/bin/env python3
"""Times each Nerl benchmark script against its Python 3 twin.

Usage: bench/run.py [--build-dir DIR] [--no-build] [NAME ...]

Builds the run_script driver in a release configuration (default build
directory: build-bench at the repository root), runs every <name>.ne with it
and <name>.py with the running Python, checks that both print the same
words, and prints a table of wall-clock seconds and the ratio.
"""

import argparse
import pathlib
import subprocess
import sys
import time

BENCH = pathlib.Path(__file__).resolve().parent
ROOT = BENCH.parent


def build(build_dir: pathlib.Path) -> None:
    if not (build_dir / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DNERL_CORE_ONLY=ON"], check=True)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", "run_script"], check=True)


def timed(command: list) -> tuple:
    start = time.perf_counter()
    done = subprocess.run(command, cwd=BENCH, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{done.stdout}{done.stderr}")
    return seconds, done.stdout.split()


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=str(ROOT / "build-bench"))
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("names", nargs="*")
    options = parser.parse_args()

    build_dir = pathlib.Path(options.build_dir)
    if not options.no_build:
        build(build_dir)
    driver = build_dir / "tests" / "run_script"
    names = options.names or sorted(p.stem for p in BENCH.glob("*.ne"))

    print(f"{'benchmark':<16}{'Nerl s':>10}{'Python s':>10}{'ratio':>8}")
    for name in names:
        nerl_seconds, nerl_words = timed([str(driver), f"{name}.ne"])
        python_seconds, python_words = timed([sys.executable, f"{name}.py"])
        if nerl_words != python_words:
            sys.exit(f"{name}: outputs differ: {nerl_words} versus {python_words}")
        print(f"{name:<16}{nerl_seconds:>10.2f}{python_seconds:>10.2f}{nerl_seconds / python_seconds:>8.1f}")


if __name__ == "__main__":
    main()
