// Runs whose code comes from an included file: its functions, its class and
// its global work in the including program, in a thread and through function
// values, and reports about its code name that file and its lines.
main() {
    head = "#include \"parts/shapes.inc\"\n";
    print("area", _fun("run", head + "main(){ return area(sides, 3); }", ""));
    print("value", _fun("run", head + "main(){ f = area; return f(5, 5); }", ""));
    print("report", _fun("run", head + "main(){ print(area(2, 3)); return broken(1); }", ""));
    print("method", _fun("run", head + "main(){ b = Box(2); print(b.w); return b.grow(1); }", ""));
    waits = "out = 0;\nfunc go(){ global out; out = area(sides, 2); }\n" +
            "main(){ _createthread(go); while (out == 0) _fun(\"time_sleep\", 5); return out; }";
    print("thread", _fun("run", head + waits, ""));
    inBlock = "main(){ if (1) {\n#include \"parts/shapes.inc\"\n} return sides + area(1, 1); }";
    print("block", _fun("run", inBlock, ""));
    print("parse", _fun("run", "#include \"parts/broken.inc\"\nmain(){ return fine(); }", ""));
}
