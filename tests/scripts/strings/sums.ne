// Sums of texts built from temporaries: each sum is a new text, and the
// texts it started from (a variable, an element, a returned value, a
// literal) keep theirs.
func pick(list){
    return list[0];
}

func greet(){
    return "hi";
}

main(){
    list = ["ab"];
    s = pick(list) + "c" + 1 + 2.5;
    print(list, s);
    t = list[0] + "d" + "e";
    print(list, t);
    u = greet() + "!" + greet();
    v = greet() + "?";
    print(u, v);
    a = "x";
    b = (a + "y") + (a + "z");
    print(a, b);
    for(i = 0; i < 3; i = i + 1){
        w = "n" + i + "," + "m";
        print(w);
    }
    bad = greet() + null;
    print(bad);
}
