#!/usr/bin/env python3
"""Counts the instructions of one text append on both sides under callgrind,
at three lengths of the text, for each kind of appended piece and target.

Usage: bench/append.py [--build-dir DIR] [--no-build] [NAME ...]

Each case appends N pieces to one text in a counting loop; its figure is the
loop's instructions less those of the same loop with an empty body, divided
by N. A figure that holds still from one N to the next is an append whose
cost does not grow with the text; CPython's is shown at the largest N.
"""

import argparse
import pathlib
import sys
import tempfile

import run
from ops import count

SIZES = [2500, 10000, 40000]

NERL_SETUP = """func f(i){
    return "x" + i;
}
class Inner(){
    self.text = "";
}
class Page(){
    self.content = "";
    self.name = "nm";
    self.inner = Inner();
    func add(s){
        self.content = self.content + s;
    }
    func addTo(s){
        self.content += s;
    }
    func addInner(s){
        self.inner.text = self.inner.text + s;
    }
}
"""
NERL_MAIN = """main(){
    p = Page();
    s = "ab";
    c = 1;
    t = "";
    a = [""];
    d = {"k": ""};
    for(i = 0; i < N; i++){
        BODY
    }
    print(_len(t) + _len(p.content) + _len(p.inner.text) + _len(a[0]) + _len(d["k"]));
}
"""
PYTHON_SETUP = """def f(i):
    return "x" + str(i)


class Inner:
    def __init__(self):
        self.text = ""


class Page:
    def __init__(self):
        self.content = ""
        self.name = "nm"
        self.inner = Inner()

    def add(self, s):
        self.content = self.content + s

    def addTo(self, s):
        self.content += s

    def addInner(self, s):
        self.inner.text = self.inner.text + s


"""
PYTHON_MAIN = """def main():
    p = Page()
    s = "ab"
    c = 1
    t = ""
    a = [""]
    d = {"k": ""}
    for i in range(N):
        BODY
    print(len(t) + len(p.content) + len(p.inner.text) + len(a[0]) + len(d["k"]))


main()
"""

# Name, Nerl body, Python body. The first is the empty loop.
CASES = [
    ("empty", "", "pass"),
    ('t = t + sprintf("%d", i)', 't = t + sprintf("%d", i);', 't = t + "%d" % i'),
    ("t = t + _str(i)", "t = t + _str(i);", "t = t + str(i)"),
    ("t = t + f(i)", "t = t + f(i);", "t = t + f(i)"),
    ("t = t + p.name", "t = t + p.name;", "t = t + p.name"),
    ("t = t + s.upper()", "t = t + s.upper();", "t = t + s.upper()"),
    ('t = t + (c ? s : "z")', 't = t + (c ? s : "z");', 't = t + (s if c else "z")'),
    ("t += _str(i)", "t += _str(i);", "t += str(i)"),
    ("t = t + s + i", "t = t + s + i;", "t = t + s + str(i)"),
    ("p.add(s)", "p.add(s);", "p.add(s)"),
    ("p.addTo(s)", "p.addTo(s);", "p.addTo(s)"),
    ("p.addInner(s)", "p.addInner(s);", "p.addInner(s)"),
    ("p.content = p.content + s", "p.content = p.content + s;", "p.content = p.content + s"),
    ("a[0] = a[0] + s", "a[0] = a[0] + s;", "a[0] = a[0] + s"),
    ('d["k"] = d["k"] + s', 'd["k"] = d["k"] + s;', 'd["k"] = d["k"] + s'),
    ("a[0] += s", "a[0] += s;", "a[0] += s"),
]


def program(setup: str, main: str, size: int, body: str) -> str:
    return setup + main.replace("N", str(size)).replace("BODY", body)


def main() -> None:
    options, build_dir = run.parse_and_build(argparse.ArgumentParser())
    nerl = [str(build_dir / "tests" / "run_script")]
    python = [sys.executable]
    with tempfile.TemporaryDirectory() as temporary:
        folder = pathlib.Path(temporary)
        empty = {size: count(nerl, folder, "empty.ne", program(NERL_SETUP, NERL_MAIN, size, CASES[0][1]))
                 for size in SIZES}
        largest = SIZES[-1]
        python_empty = count(python, folder, "empty.py", program(PYTHON_SETUP, PYTHON_MAIN, largest, CASES[0][2]))
        print(f"{'append':<28}" + "".join(f"{'N=' + str(size):>10}" for size in SIZES) + f"{'Python':>10}{'ratio':>8}")
        for name, nerl_body, python_body in CASES[1:]:
            if options.names and name not in options.names:
                continue
            figures = []
            for size in SIZES:
                looped = count(nerl, folder, "case.ne", program(NERL_SETUP, NERL_MAIN, size, nerl_body))
                figures.append((looped - empty[size]) / size)
            looped = count(python, folder, "case.py", program(PYTHON_SETUP, PYTHON_MAIN, largest, python_body))
            theirs = (looped - python_empty) / largest
            print(f"{name:<28}" + "".join(f"{figure:>10.0f}" for figure in figures) +
                  f"{theirs:>10.0f}{figures[-1] / theirs:>8.2f}")


if __name__ == "__main__":
    main()
