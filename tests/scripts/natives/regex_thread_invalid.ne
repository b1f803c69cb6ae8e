// A library error in a script thread (an invalid pattern, a bad string
// position) ends that thread with the library's message in the run's output.
started = 0;

func bad_pattern(pattern) {
    global started;
    started = 1;
    print(_fun("regex_search", "abc", pattern));
    print("not reached");
}

func bad_position(text) {
    global started;
    started = 2;
    print(text.substr(9));
    print("not reached");
}

func wait_for(value) {
    global started;
    while (started != value) { _fun("time_sleep", 10); }
    _fun("time_sleep", 1000);
}

main(){
    _createthread(bad_pattern, "(");
    wait_for(1);
    _createthread(bad_position, "abc");
    wait_for(2);
    print("main");
}
