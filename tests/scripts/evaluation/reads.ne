// Reads of unset variables, arguments without a value, and values that
// keep where they were read from (assigning through them).
func unset(flag){
    if(flag)
        v = 1;
    return v + 1;
}

func same(a){
    return a;
}

func pass(a){
    return a;
}

main(){
    arr = [1, 2, 3];
    t = arr;
    same(t)[1] = 9;
    print(arr, t);
    n = 4;
    m = n;
    print(pass(m), same(n) + 1);
    print(unset(1));
    print(pass(nothing));
    print(unset(0));
    print("after");
}
