#!/usr/bin/env python3
"""Counts the instructions of each work case on both sides under callgrind.

Usage: bench/callgrind.py [--build-dir DIR] [--no-build] [NAME ...]

Instruction counts hold still on a machine shared with other work, where
times drift. Each case runs at a tenth of its size (the literals named in
SIZES are scaled in copies of both twins), Nerl through the run_script
driver of bench/run.py and Python with buffered output; each side's empty
script is subtracted. Prints millions of instructions per side and the
ratio Nerl / Python.
"""

import argparse
import pathlib
import re
import subprocess
import sys
import tempfile

import run

# The literals that set each case's size, and their values at a tenth.
SIZES = {
    "fib": {"31": "26"},
    "build_and_call": {"2000000": "200000"},
    "objects": {"300000": "30000"},
    "nested_calls": {"300000": "30000"},
    "array_sum": {"900000": "90000"},
    "printf_lines": {"210000": "21000"},
    "sorting": {"300000": "30000", "100000": "10000", "150000": "15000", "299999": "29999", "50000": "5000",
                "99999": "9999"},
    "int_loop": {"3000000": "300000"},
    "string_methods": {"150000": "15000"},
    "dict_keys": {"300000": "30000"},
    "map_function": {"150": "15"},
    "sprintf_format": {"150000": "15000"},
    "dict_int_keys": {"200000": "20000"},
    "nested_index": {"30": "3"},
    "float_math": {"300000": "30000"},
    "file_lines": {"100000": "10000"},
    "priority_queue": {"40000": "4000"},
    "set_operations": {"100000": "10000", "200000": "20000", "150000": "15000"},
    "json_import": {"2000": "200"},
    "parse_lines": {"600": "60"},
    "regex_lines": {"12000": "1200"},
    "mini_interpreter": {"20000": "2000"},
    "merge_sort": {"20000": "2000"},
    "binary_trees": {"20": "2"},
    "word_counts": {"3000": "300"},
    "report_text": {"25000": "2500"},
}


def instructions(command: list, folder: pathlib.Path) -> tuple:
    """Instructions of one run and its printed words."""
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                          cwd=folder, capture_output=True, env=run.ENVIRONMENT)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{done.stderr.decode(errors='replace')[-2000:]}")
    found = re.search(rb"Collected : (\d+)", done.stderr)
    if not found:
        sys.exit(f"{' '.join(command)}: no instruction count")
    return int(found.group(1)), done.stdout.split()


def scaled(name: str, folder: pathlib.Path) -> None:
    for suffix in (".ne", ".py"):
        text = (run.BENCH / (name + suffix)).read_text()
        for literal, smaller in SIZES.get(name, {}).items():
            text = re.sub(rf"\b{literal}\b", smaller, text)
        (folder / (name + suffix)).write_text(text)


def main() -> None:
    options, build_dir = run.parse_and_build(argparse.ArgumentParser())
    driver = str(build_dir / "tests" / "run_script")
    names = [name for name in run.WORK if not options.names or name in options.names]

    with tempfile.TemporaryDirectory() as temporary:
        folder = pathlib.Path(temporary)
        for name in ["empty"] + names:
            scaled(name, folder)
        empty_nerl, _ = instructions([driver, "./empty.ne"], folder)
        empty_python, _ = instructions([sys.executable, "empty.py"], folder)
        print(f"{'work (1/10)':<16}{'Nerl M':>10}{'Python M':>10}{'ratio':>8}")
        for name in names:
            nerl, nerl_words = instructions([driver, f"./{name}.ne"], folder)
            python, python_words = instructions([sys.executable, f"{name}.py"], folder)
            if nerl_words != python_words:
                sys.exit(f"{name}: outputs differ: {nerl_words[:20]} versus {python_words[:20]}")
            nerl, python = nerl - empty_nerl, python - empty_python
            print(f"{name:<16}{nerl / 1e6:>10.1f}{python / 1e6:>10.1f}{nerl / python:>8.2f}")


if __name__ == "__main__":
    main()
