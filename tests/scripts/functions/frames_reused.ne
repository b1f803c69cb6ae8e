// Each call starts with its own variables unset, whatever the call before
// it at the same depth left behind: another function's or its own (the
// last call reads a variable it never set).
func remember(n){
    if(n > 0)
        kept = n;
    return _type(kept);
}

func other(a, b){
    kept = "other";
    return a + b;
}

func fresh(n){
    mark = n;
    return mark;
}

main(){
    print(remember(5), other(1, 2), remember(7));
    print(fresh(4), fresh(2));
    print(remember(3), remember(0));
}
