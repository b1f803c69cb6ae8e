#!/usr/bin/env python3
"""The editor's resident size around a run: before it, at its peak and after it,
for runs that make 5 million strings (in an array, a global one, one of a script
thread, as dict keys and values, as pieces of one text, as printed lines) and for one that runs out of memory under
a run budget of 512 MB (NERL_RUN_MEMORY_MB). After a run, the editor must be
within 100 MB of its size before it.

Usage: bench/editor_memory.py [--build-dir DIR] [--no-build] [NAME ...]

Starts tools/editor_memory (the editor as NerlRun starts it, headless) once per
run; default build directory: build-release at the repository root.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent

RUNS = {
    "array": ("", """main() {
    strings = [];
    for (i = 0; i < 5000000; i++) {
        strings.append("string number " + i);
    }
    print(strings.size());
}
"""),
    "global": ("", """kept = [];
main() {
    for (i = 0; i < 5000000; i++) {
        kept.append("string number " + i);
    }
    print(kept.size());
}
"""),
    "thread": ("", """func fill(count) {
    strings = [];
    for (i = 0; i < count; i++) {
        strings.append("string number " + i);
    }
    print(strings.size());
}
main() {
    _createthread(fill, 5000000);
}
"""),
    "dict": ("", """main() {
    table = {};
    for (i = 0; i < 2500000; i++) {
        table["key " + i] = "value " + i;
    }
    print(table.size());
}
"""),
    "text": ("", """main() {
    text = "";
    for (i = 0; i < 5000000; i++) {
        text += "piece " + i;
    }
    print(text.size());
}
"""),
    "printed": ("", """main() {
    for (i = 0; i < 5000000; i++) {
        print("line " + i);
    }
}
"""),
    "out_of_memory": ("512", """main() {
    strings = [];
    i = 0;
    while (1) {
        strings.append("string number " + i);
        i++;
    }
}
"""),
}


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=str(ROOT / "build-release"))
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("names", nargs="*", default=list(RUNS))
    arguments = parser.parse_args()
    build = pathlib.Path(arguments.build_dir).resolve()
    if not arguments.no_build:
        subprocess.run(["cmake", "--build", str(build), "--target", "editor_memory"], check=True,
                       stdout=subprocess.DEVNULL)
    tool = build / "bin" / "editor_memory"
    worst = 0.0
    with tempfile.TemporaryDirectory() as folder:
        for name in arguments.names:
            budget, script = RUNS[name]
            path = pathlib.Path(folder) / f"{name}.ne"
            path.write_text(script)
            environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy")
            if budget:
                environment["NERL_RUN_MEMORY_MB"] = budget
            result = subprocess.run([str(tool), name, str(path)], cwd=folder, env=environment,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            if result.returncode != 0:
                sys.exit(f"{name}: editor_memory failed ({result.returncode})")
            line = result.stdout.strip()
            print(line, flush=True)
            worst = max(worst, float(line.split("after - before")[1].split()[0]))
    print(f"largest growth after a run: {worst:.1f} MB (target: at most 100 MB)")


if __name__ == "__main__":
    main()
