// Text grown by pieces with effects: calls, members, methods, conditionals
// and += each append in order; a piece that changes the variable or reads
// it sees the text as the operators would, and another variable holding
// the same text keeps its own.
g = "G";
func f(i){
    return "f" + i;
}
func change(){
    global g;
    g = "changed";
    return "x";
}
func grow(){
    global g;
    g += "in";
    return "p";
}
class Named(){
    self.name = "nm";
}

main(){
    p = Named();
    s = "ab";
    c = 0;
    t = "";
    for(i = 0; i < 3; i++){
        t = t + sprintf("%d,", i);
        t = t + _str(i) + f(i) + p.name;
        t = t + s.upper() + (c ? s : "z");
        t += _str(i * 2);
        c = !c;
    }
    print(t);
    u = t;
    t = t + f(9);
    print(u, t);
    t = "w";
    t = t + t + f(1) + t;
    print(t);
    g = g + change();
    print(g);
    g = g + grow() + g;
    print(g);
    n = 1;
    n = n + f(2);
    print(n);
    long = "";
    for(i = 0; i < 2000; i++){
        long = long + sprintf("%d", i % 10);
    }
    print(_len(long), long.substr(1990, 10));
}
