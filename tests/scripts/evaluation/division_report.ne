// A division by zero deep in a function called from a loop is reported at
// its operator, once; nothing after it runs.
func step(n, d){
    q = n / d;
    return q + 1;
}

main(){
    total = 0;
    for(i = 3; i > -3; i = i - 1){
        total = total + step(12, i);
        print(i, total);
    }
    print("after");
}
