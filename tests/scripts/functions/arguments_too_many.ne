// A call with more arguments than parameters ends before the callee
// runs, its arguments evaluated.
func add(a, b){
    print("add runs");
    return a + b;
}

func noisy(n){
    print("argument", n);
    return n;
}

main(){
    i = 3;
    print(add(i, 1));
    print(add(i, noisy(1), noisy(2)));
    print("after");
}
