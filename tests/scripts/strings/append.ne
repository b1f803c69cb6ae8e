// Text grown by s = s + ... and s += ...: numbers turn into text, other
// variables holding the same text keep theirs, a piece that reads the
// variable itself sees the text from before the assignment.
g = "G";
func grow(){
    global g;
    g = g + "1" + 2;
    g += 3.5;
    return g;
}

main(){
    s = "a";
    s = s + "b";
    s += 5;
    s = s + 1.25 + "x" + 7;
    t = s;
    s += "!";
    print(s, t);
    a = [1, 2];
    s = s + a[1] + (1 + 2) + -4;
    print(s, grow(), g);
    g += "m";
    print(g);
    n = 5;
    n += 2;
    n = n + "z";
    print(n);
    u = "q";
    u = u + u;
    u = u + "w" + u;
    print(u);
    parts = "";
    for(i = 0; i < 12; i = i + 1){
        parts = parts + i % 3;
    }
    print(parts, parts.size());
}
