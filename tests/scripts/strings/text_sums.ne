// Sums with a text on either side, read from locals, globals, elements,
// literals and calls: the number's text as + writes it, a new text each
// time, and the operands' own values kept.
g = "G";

func bump(list){
    list[0] = "changed";
    return "!";
}

func half(x){
    return x / 2;
}

main(){
    s = "ab";
    u = "cd";
    i = -7;
    f = 0.1;
    big = 12345678901234;
    t = s + u;
    print(t, s + i, i + s, s + f, f + s, s + 100000000.0 * 1000000000000.0, s + big, 2.5 + u);
    t = s + u;
    s = s + "!";
    print(t, s);
    print(g + s, s + g, g + 1, "lit" + "eral", 1 + 2, i + f, "x" + i + "y" + f);
    list = ["e", 3];
    print(list[0] + list[1], list[1] + list[0], list[0] + bump(list), list);
    print(s + half(5), half(4) + s, "h" + half(1));
    w = "";
    for(k = 0; k < 4; k = k + 1){
        w = "<" + k + ">" + w;
    }
    print(w, s + "", "" + i);
    print(s + missing);
}
