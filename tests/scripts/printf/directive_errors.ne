// A directive whose argument has the wrong type reports at the call, and
// nothing after it runs.
main(){
    print(sprintf("%x|%d", "a", 1));
    s = sprintf("%x|%d", "ab", 1);
    print("not reached", s);
}
