// Calls of functions with other variables take turns at one depth: each
// starts with all of its variables unset, wherever the one before it left
// a value (the last call reads a variable it never set, where the call
// before it had set one of its own).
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

main(){
    for(i = 0; i < 3; i++){
        print(wide(i, 2, 3), narrow(i + 1), one(), narrow(5));
    }
    print(wide(1, 2, 3), narrow(0));
}
