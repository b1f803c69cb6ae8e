// Value operators with a call among their operands: both operands in
// order, two INTs combined as the general operators combine them, with
// the -1 divisor and truncation toward zero; a number beside a call's
// FLOAT or STRING by the general operator; at the end a remainder by
// zero, reported at its operator.
func give(v){
    print("give", v);
    return v;
}

func table(n, f, s, least){
    v1 = n % give(3);
    v2 = give(17) % 5;
    v3 = -n % give(3);
    v4 = n % give(-3);
    v5 = n / give(2);
    v6 = give(-7) / 2;
    v7 = n / give(-1);
    print(v1, v2, v3, v4, v5, v6, v7);
    v1 = least / give(-1);
    v2 = least % give(-1);
    v3 = give(least) / -1;
    v4 = (n + give(1)) % 3;
    v5 = 100 / (give(2) * n);
    print(v1, v2, v3, v4, v5);
    v1 = n + give(1);
    v2 = n - give(9);
    v3 = n * give(3);
    v4 = n == give(7);
    v5 = n != give(7);
    v6 = n < give(8);
    v7 = n > give(8);
    print(v1, v2, v3, v4, v5, v6, v7);
    v1 = n <= give(7);
    v2 = n >= give(8);
    v3 = n && give(0);
    v4 = give(0) || n;
    v5 = 0 && give(1);
    v6 = give(0) || 0;
    print(v1, v2, v3, v4, v5, v6);
    v1 = f / give(2);
    v2 = give(5) / f;
    v3 = give(5) % n;
    v4 = f + give(1);
    v5 = s + give(1);
    v6 = give(2) + s;
    v7 = give(1.5) * n;
    print(v1, v2, v3, v4, v5, v6, v7);
    v1 = n * give(1.5);
    v2 = n + give("t");
    v3 = n - give(0.5);
    print(v1, v2, v3);
    return n % give(0);
}

main(){
    r = table(7, 2.5, "s", -9223372036854775807 - 1);
    print("after", r);
}
