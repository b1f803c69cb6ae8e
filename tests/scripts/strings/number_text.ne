// Numbers joined to texts: INT digits with their sign, FLOAT in six
// significant digits, on either side of the text, in sums built step by
// step and in one go.
main(){
    big = 9223372036854775807;
    small = -9223372036854775807 - 1;
    print("[" + big + "][" + small + "][" + 0 + "][" + (0 - 7) + "]");
    print(big + "|" + small + "|" + (0 - 1) + "|");
    tenth = 0.1;
    million = 1000000.0;
    print("[" + tenth + "][" + million + "][" + 123456789.0 + "][" + 0.00001 + "][" + 0.0001 + "]");
    print("[" + 2.5 + "][" + 2.0 + "][" + (0.0 - 1.5) + "][" + 100000.0 + "][" + 999999.5 + "][" + (1.0 / 3.0) + "]");
    inf = 1.0 / 0.0;
    print("[" + inf + "][" + (0.0 - inf) + "][" + 0.0 * (0.0 - 1.0) + "]");
    print(1.5 + "x", (0 - 3) + "y", "" + 5, 5 + "", "" + "");
    s = "";
    for(i = 0 - 3; i < 4; i = i + 1){
        s = s + i + ",";
    }
    print(s, s.size());
    t = "日本";
    u = t + 1 + "語" + 2.25;
    print(u, u.size(), t);
    w = "wide:" + big + small + big;
    print(w, w.size());
    print(_str(small), _str(0.5), _str(123456789.0), _int("-42") + "", _float("2.5") + "");
}
