// A call through a variable holding a function value: an argument without
// a value ends it before the callee runs and before the arguments after it
// are read; an element that is missing is such an argument.
func add(a, b){
    print("add runs");
    return a + b;
}

main(){
    f = add;
    values = [1, 2];
    print(f(values[0], values[1]));
    print(f(values[1], values[2]));
    print("after");
}
