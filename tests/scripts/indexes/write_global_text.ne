// A global text written through an index inside a loop has no array storage.
g = "abc";

func touch() {
    global g;
    for (i = 0; i < 2; i = i + 1) {
        g[i] = "x";
    }
}

main(){
    touch();
}
