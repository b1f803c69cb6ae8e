// Calls of functions with other variables take turns at one depth: each
// starts with all of its variables unset, wherever the one before it left
// a value, also when more functions than a few take turns (the last call
// reads a variable it never set, where the call before it had set one of
// its own).
func wide(a, b, c){
    d = a + b + c;
    e = "e";
    return d;
}

func narrow(n){
    if(n > 0)
        kept = n;
    return _type(kept);
}

func one(){
    only = 1;
    return only;
}

func two(n){
    if(n > 1)
        second = n;
    return _type(second);
}

func three(n){
    if(n > 2)
        third = "t";
    return _type(third);
}

func four(n){
    if(n > 3)
        fourth = 4.5;
    return _type(fourth);
}

main(){
    for(i = 0; i < 3; i++){
        print(wide(i, 2, 3), narrow(i + 1), one(), narrow(5));
    }
    for(i = 0; i < 5; i++){
        print(wide(i, 2, 3), narrow(i + 1), one(), two(i + 2), three(i + 3), four(i + 4), narrow(5));
    }
    print(wide(1, 2, 3), narrow(0));
}
