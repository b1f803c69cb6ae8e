// A long match works on its own copy of the text outside the interpreter:
// another script thread goes on counting meanwhile.
count = 0;
done = 0;

func counter() {
    global count;
    global done;
    while (done == 0) {
        count = count + 1;
        _fun("time_sleep", 1);
    }
}

func counted() {
    global count;
    return count;
}

func finish() {
    global done;
    done = 1;
}

main(){
    text = "y";
    while (_len(text) < 16777216) text = text + text;
    _createthread(counter);
    while (counted() == 0) { _fun("time_sleep", 1); }
    before = counted();
    found = _fun("regex_search", text + "xx", "x+");
    after = counted();
    finish();
    print(found, after > before);
}
