// Script threads and timer callbacks call functions of this program while
// nested runs, started from those threads, parse and run programs of their
// own at the same time; each keeps its own definitions and reports.
func gui(r){ return _fun("cfun", _getargv("__G__")["cfun_NativeFun"], r); }
func square(x) { return x * x; }
func nested(n) {
    code = "func square(v) { return v * 2; }\nmain(){ a = _getargv(); return square(a[0]); }";
    return _fun("run", code, "", n);
}
func worker(id, lock, results) {
    total = 0;
    for (i = 0; i < 150; i++) {
        total = total + square(i) + nested(i) - 2 * i;
    }
    _lock(lock);
    results[id] = total;
    _unlock(lock);
}
ticks = 0;
func tick(t) {
    global ticks;
    if (ticks < 3) {
        ticks = ticks + square(1) + nested(1) - 2;
    }
    if (ticks == 3) {
        gui({"type": "SetTimer", "timer": t, "option": 0});
    }
}
main() {
    lock = _createlock();
    results = {};
    for (id = 0; id < 4; id++) {
        _createthread(worker, id, lock, results);
    }
    gui({"type": "CreateTimer", "interval": 0.02, "command": tick});
    while (results.size() < 4 || ticks < 3) {
        _fun("time_sleep", 10);
    }
    for (id = 0; id < 4; id++) {
        print(id, results[id]);
    }
    print("ticks", ticks, "own", nested(21), square(21));
}
