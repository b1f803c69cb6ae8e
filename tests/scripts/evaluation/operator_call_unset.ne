// An unset variable beside a call in an operator is reported where it is
// read; the call does not run and the operator reports its operands.
func give(v){
    print("give", v);
    return v;
}

main(){
    n = 1;
    r = n + give(1);
    print(r);
    r = missing + give(2);
    print("after", r);
}
