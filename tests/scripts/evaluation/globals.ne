// Globals read in loops and bodies while a callee changes them, and
// assigned from main, functions and loops.
count = 0;
limit = 5;

func tick(by){
    global count;
    count = count + by;
    return count;
}

func shrink(){
    global limit;
    limit = limit - 1;
    return limit;
}

func twice(n){
    return tick(n) + tick(n);
}

main(){
    steps = 0;
    while(count < limit * 10){
        tick(3);
        steps = steps + 1;
        if(steps % 4 == 0)
            shrink();
    }
    print(count, limit, steps);
    print(twice(1), count, twice(2.5), count);
    count = "text";
    print(count, limit);
}
