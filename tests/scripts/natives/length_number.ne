// _len of a local holding a number.
main(){
    n = 5;
    t = _len("ab") + _len(n);
    print("after", t);
}
