// Loops whose condition compares a local variable with an INT literal or
// another local, and whose step counts a local: the same passes whatever
// the variables come to hold (FLOAT, text, an INT that wraps), each
// comparison's own edge, and a report where text is compared with an INT.
func passes(start, limit, grow){
    n = 0;
    for(i = start; i < limit; i += grow){
        n++;
    }
    return n;
}

func edges(x){
    return [x == 3, x != 3, x > 3, x < 3, x >= 3, x <= 3];
}

func counted(x, y){
    seen = [];
    k = x;
    while(k <= y){
        seen.append(k);
        k++;
    }
    return seen;
}

func edgeLoops(x){
    found = [];
    for(a = x; a == 3; a = 4) found.append("==");
    for(a = x; a != 3; a = 3) found.append("!=");
    for(a = x; a > 3; a = 3) found.append(">");
    for(a = x; a < 3; a = 3) found.append("<");
    for(a = x; a >= 3; a = 2) found.append(">=");
    for(a = x; a <= 3; a = 4) found.append("<=");
    return found;
}

main(){
    print(passes(0, 5, 1), passes(0.5, 5, 1), passes(0, 5.5, 1), passes(0, 5, 0.5), passes(5, 0, 1));
    print(edgeLoops(2), edgeLoops(3), edgeLoops(4), edgeLoops(2.5), edgeLoops(3.0));
    print(edges(3), edges(3.5));
    print(counted(1, 4), counted(1.5, 4), counted(3, 2.5));
    i = 9223372036854775805;
    rounds = 0;
    while(i > 0){
        i++;
        rounds++;
    }
    print(rounds, i);
    j = 0;
    for(; j < 10; j++){
        if(j == 2) j = j + 0.5;
        if(j > 6) j = 20.25;
    }
    print(j);
    limit = 3;
    for(m = 0; m < limit; m++) limit = limit - 0.5;
    print(m, limit);
    for(q = 0; q < 3; q++){
        if(q == 1) continue;
        if(q == 2) break;
    }
    print(q);
    w = "b";
    while(w < 3){
        w = 3;
    }
    print("after", w);
}
