#!/usr/bin/env python3
"""Counts the instructions of single operations on both sides under callgrind.

Usage: bench/ops.py [--build-dir DIR] [--no-build] [NAME ...]

Each operation runs PASSES times in a counting loop, after a set-up that
both twins share; its figure is the loop's instructions less those of the
same loop with an empty body, divided by PASSES. The empty loop's own figure
is its instructions less those of the set-up alone. Nerl runs through the
run_script driver of bench/run.py, Python with buffered output.
"""

import argparse
import pathlib
import sys
import tempfile

import callgrind
import run

PASSES = 30000

# Set-up shared by every case: functions of two parameters and of one, a
# class with two fields and a method, an instance of it, a dict and an
# array; an array of a text, an array and the instance, one of function
# values, a function value, a dict of 1000 text keys and the array of its
# keys, three texts (and Python's math module).
NERL_SETUP = """func f(a, b){
    return a + b;
}
func h(a){
    return a;
}
class P(x, y){
    self.x = x;
    self.y = y;
    func sum(){
        return self.x + self.y;
    }
}
"""
NERL_MAIN = """main(){
    p = P(1, 2);
    d = {};
    a = [];
    s = "k";
    t = 0;
    ops = ["k", [1], p];
    fns = [f, h, f];
    g = h;
    m = {};
    keys = [];
    for(j = 0; j < 1000; j++){
        keys.append("k" + j);
        m["k" + j] = j;
    }
    s1 = "alpha";
    s2 = "alpine";
    u = "v";
    LOOP
    print(t);
}
"""
NERL_LOOP = "for(i = 0; i < PASSES; i++){\n        BODY\n    }"

PYTHON_SETUP = """import math


def f(a, b):
    return a + b


def h(a):
    return a


class P:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def sum(self):
        return self.x + self.y


"""
PYTHON_MAIN = """def main():
    p = P(1, 2)
    d = {}
    a = []
    s = "k"
    t = 0
    ops = ["k", [1], p]
    fns = [f, h, f]
    g = h
    m = {}
    keys = []
    for j in range(1000):
        keys.append("k" + str(j))
        m["k" + str(j)] = j
    s1 = "alpha"
    s2 = "alpine"
    u = "v"
    LOOP
    print(t)


main()
"""
PYTHON_LOOP = "for i in range(PASSES):\n        BODY"

# Name, Nerl body, Python body. The first is the empty loop.
OPERATIONS = [
    ("empty loop pass", "", "pass"),
    ("t = i", "t = i;", "t = i"),
    ("t = f(i, 1)", "t = f(i, 1);", "t = f(i, 1)"),
    ("t = p.x", "t = p.x;", "t = p.x"),
    ("p.x = i", "p.x = i;", "p.x = i"),
    ("t = p.sum()", "t = p.sum();", "t = p.sum()"),
    ("new instance, 2 fields", "t = P(i, 1);", "t = P(i, 1)"),
    ("dict insert, INT key", "d[i] = i;", "d[i] = i"),
    ("dict insert, string key", "d[s + i] = i;", "d[s + str(i)] = i"),
    ("a.append(i)", "a.append(i);", "a.append(i)"),
    ("t = _len(a)", "t = _len(a);", "t = len(a)"),
    ("t = math_sqrt(i)", "t = _fun(\"math_sqrt\", i);", "t = math.sqrt(i)"),
    ("u = ops[i % 3]", "u = ops[i % 3];", "u = ops[i % 3]"),
    ("u = fns[i % 3]", "u = fns[i % 3];", "u = fns[i % 3]"),
    ("u = g, a function value", "u = g;", "u = g"),
    ("t = m[keys[i % 1000]]", "t = m[keys[i % 1000]];", "t = m[keys[i % 1000]]"),
    ("t = s1 == s2", "t = s1 == s2;", "t = s1 == s2"),
    ("t = s1 < s2", "t = s1 < s2;", "t = s1 < s2"),
    ("t = g(i)", "t = g(i);", "t = g(i)"),
    ("t = s + u", "t = s + u;", "t = s + u"),
    ("t = s + i", "t = s + i;", "t = s + str(i)"),
]


def program(setup: str, main: str, loop: str, body: str) -> str:
    looped = loop.replace("PASSES", str(PASSES)).replace("BODY", body) if loop else ""
    return setup + main.replace("LOOP", looped)


def count(command: list, folder: pathlib.Path, name: str, text: str) -> int:
    (folder / name).write_text(text)
    return callgrind.instructions(command + [f"./{name}" if name.endswith(".ne") else name], folder)[0]


def main() -> None:
    options, build_dir = run.parse_and_build(argparse.ArgumentParser())
    sides = [
        ([str(build_dir / "tests" / "run_script")], ".ne", NERL_SETUP, NERL_MAIN, NERL_LOOP),
        ([sys.executable], ".py", PYTHON_SETUP, PYTHON_MAIN, PYTHON_LOOP),
    ]
    with tempfile.TemporaryDirectory() as temporary:
        folder = pathlib.Path(temporary)
        figures = []
        for command, suffix, setup, main_text, loop in sides:
            bare = count(command, folder, "bare" + suffix, program(setup, main_text, "", ""))
            empty = count(command, folder, "empty" + suffix, program(setup, main_text, loop, OPERATIONS[0][2 if suffix == ".py" else 1]))
            side = {OPERATIONS[0][0]: (empty - bare) / PASSES}
            for name, nerl_body, python_body in OPERATIONS[1:]:
                if options.names and name not in options.names:
                    continue
                body = python_body if suffix == ".py" else nerl_body
                looped = count(command, folder, "case" + suffix, program(setup, main_text, loop, body))
                side[name] = (looped - empty) / PASSES
            figures.append(side)
        print(f"{'operation':<26}{'Nerl':>8}{'Python':>8}{'ratio':>8}")
        for name in figures[0]:
            nerl, python = figures[0][name], figures[1][name]
            print(f"{name:<26}{nerl:>8.0f}{python:>8.0f}{nerl / python:>8.2f}")


if __name__ == "__main__":
    main()
