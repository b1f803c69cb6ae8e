#!/usr/bin/env python3
"""Peak memory of parsing a large script against CPython's compile of its twin.

Usage: bench/parse_memory.py [--build-dir DIR] [--statements N]

Writes a Nerl script and its Python twin of N statements (default 40,000):
functions holding a mix of assignments, calls, ifs, loops, literals and
returns, and an empty main, so the script is parsed (and prepared) but runs
nothing. Prints the peak resident memory of run_script on the script (the
build directory's driver, default build-bench) and of
python3 -c "compile(open(f).read(), f, 'exec')" on the twin.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

BENCH = pathlib.Path(__file__).resolve().parent
ROOT = BENCH.parent
ENVIRONMENT = {key: value for key, value in os.environ.items() if key != "PYTHONUNBUFFERED"}

# One function body of each language: the same statements, as many lines
# (a compound statement counts once, its inner statement once more).
NERL_BODY = """\
    x = a + b * {n};
    y = x - {n} % 7;
    name = "item {n}";
    if (x > y) {{ z = x; }} else {{ z = y; }}
    while (x < 10) {{ x = x + 1; }}
    print(name, x, y);
    items = [1, 2, {n}];
    table = {{"key": x, "other": y}};
    for (i = 0; i < 3; i++) {{ total = total + items[i]; }}
    total = total + table["key"];
    text = name.upper();
    return helper(x, y);
"""
PYTHON_BODY = """\
    x = a + b * {n}
    y = x - {n} % 7
    name = "item {n}"
    if x > y:
        z = x
    else:
        z = y
    while x < 10:
        x = x + 1
    print(name, x, y)
    items = [1, 2, {n}]
    table = {{"key": x, "other": y}}
    for i in range(3):
        total = total + items[i]
    total = total + table["key"]
    text = name.upper()
    return helper(x, y)
"""
# Statements per function: the body's lines, the inner statements of the
# if (two), while and for, and the definition itself.
STATEMENTS_PER_FUNCTION = 12 + 4 + 1


def write_twins(directory: pathlib.Path, statements: int) -> tuple:
    functions = max(1, statements // STATEMENTS_PER_FUNCTION)
    nerl = ["func helper(a, b) { return a + b; }\n"]
    python = ["def helper(a, b):\n    return a + b\n"]
    for n in range(functions):
        nerl.append(f"func f{n}(a, b) {{\n    total = 0;\n" + NERL_BODY.format(n=n) + "}\n")
        python.append(f"def f{n}(a, b):\n    total = 0\n" + PYTHON_BODY.format(n=n))
    nerl.append("main() { }\n")
    script = directory / "parse_memory.ne"
    twin = directory / "parse_memory.py"
    script.write_text("".join(nerl))
    twin.write_text("".join(python))
    return script, twin, functions * STATEMENTS_PER_FUNCTION


def peak_of(command: list, cwd: pathlib.Path) -> int:
    """Peak resident kilobytes of one run, as /usr/bin/time reports it."""
    with tempfile.NamedTemporaryFile("r") as usage:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", usage.name] + command, cwd=cwd,
                              capture_output=True, env=ENVIRONMENT)
        if done.returncode != 0 or done.stdout.strip() or done.stderr.strip():
            sys.exit(f"{' '.join(command)} failed:\n{done.stdout.decode(errors='replace')}"
                     f"{done.stderr.decode(errors='replace')}")
        return int(usage.read().split()[-1])


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=str(ROOT / "build-bench"))
    parser.add_argument("--statements", type=int, default=40000)
    arguments = parser.parse_args()
    driver = pathlib.Path(arguments.build_dir).resolve() / "tests" / "run_script"
    if not driver.exists():
        sys.exit(f"{driver} is missing: build the run_script target first")
    with tempfile.TemporaryDirectory() as folder:
        directory = pathlib.Path(folder)
        script, twin, statements = write_twins(directory, arguments.statements)
        nerl = peak_of([str(driver), script.name], directory)
        python = peak_of([sys.executable, "-c", "import sys; f = sys.argv[1]; compile(open(f).read(), f, 'exec')",
                          twin.name], directory)
    print(f"statements:                 {statements:8d}")
    print(f"peak memory, Nerl parse:    {nerl / 1024:8.1f} MB")
    print(f"peak memory, CPython compile: {python / 1024:6.1f} MB")
    print(f"ratio:                      {nerl / python:8.2f}")


if __name__ == "__main__":
    main()
