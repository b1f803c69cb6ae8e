// A write below an element that is a number, inside a loop.
main(){
    d = {};
    for (k = 0; k < 3; k = k + 1) {
        d[k] = k;
        d[k]["m"] = 2;
        print("not reached");
    }
}
