// Variables stepped by ++, --, += and -= with an INT, and copied from
// variable to variable: INTs wrap, FLOATs and texts take the general
// operators, an unset variable is reported, a copy keeps its own value.
func stepped(start, times){
    n = start;
    for(k = 0; k < times; k++){
        n++;
    }
    return n;
}

func copies(a){
    b = a;
    a++;
    c = b;
    b -= 2;
    return [a, b, c];
}

main(){
    big = 9223372036854775807;
    big++;
    small = -9223372036854775807 - 1;
    small--;
    print(big, small, stepped(9223372036854775806, 3), stepped(-2, 5));
    f = 1.5;
    f++;
    f -= 3;
    t = "a";
    t += 1;
    print(f, t, stepped(0.25, 2), copies(5), copies(2.5));
    s = "ab";
    r = s;
    s += "c";
    print(r, s);
    w = 7;
    w -= -3;
    v = w;
    w++;
    print(v, w);
    u++;
    print("after", u);
}
