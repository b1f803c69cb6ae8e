// Function values, default parameters and argument counts in calls, then
// a call of a function defined only after its caller.
func early(n){
    return later(n) * 2;
}

func later(n){
    return n + 1;
}

func defaults(a, b = 10, c = 3){
    return a + b * 100 + c * 10000;
}

func apply(f, x){
    return f(x) + 1;
}

func count(){
    return 7;
}

main(){
    print(later(3), defaults(1), defaults(1, 2), defaults(1, 2, 3), count());
    print(apply(later, 5), apply(later, 0.5));
    g = later;
    print(g(41), g(1.5));
    print(early(3));
    print("after");
}
