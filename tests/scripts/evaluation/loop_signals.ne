// Loops end at break and skip at continue, in function bodies and main,
// past empty statements; a break outside any loop is reported at itself.
func firstOver(limit){
    ;
    for(i = 0; i < 100; i = i + 1){
        ;
        if(i * i <= limit)
            continue;
        return i;
    }
    return -1;
}

func stray(n){
    ;
    x = n + 1;
    ;
    if(x > 1){
        ;
    }
    break;
    return x;
}

main(){
    print(firstOver(50), firstOver(10000));
    total = 0;
    i = 0;
    while(1){
        i = i + 1;
        if(i % 2 == 0)
            continue;
        if(i > 9)
            break;
        total = total + i;
    }
    print(i, total);
    print(stray(1));
}
