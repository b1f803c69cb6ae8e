// An argument without a value ends the call before the callee runs and
// before the arguments after it are evaluated.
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
    print(add(i, missing, noisy(1)));
    print("after");
}
