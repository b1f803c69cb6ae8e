// Loops whose body is one statement: one that returns from the function,
// breaks, continues, steps, runs a loop of its own, and one whose report
// ends the run.
func find(a, wanted){
    for(i = 0; i < a.size(); i = i + 1){
        if(a[i] == wanted) return i;
    }
    return -1;
}

func countTo(n){
    c = 0;
    while(c < n) c++;
    return c;
}

main(){
    print(find([4, 5, 6], 6), find([4], 9));
    print(countTo(5), countTo(0));
    for(i = 0; i < 10; i++){
        break;
    }
    print(i);
    for(i = 0; i < 3; i++){
        continue;
    }
    print(i);
    total = 0;
    for(i = 0; i < 4; i++){
        for(j = 0; j < i; j++) total = total + j;
    }
    print(total);
    k = 0;
    while(k < 3){
        k = k + missing;
    }
    print(k);
}
