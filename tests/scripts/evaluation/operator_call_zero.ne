// A quotient of a call's INT by a local reaching zero is reported at its
// operator, once; nothing after it runs.
func give(v){
    return v;
}

main(){
    for(d = 2; d > -2; d--){
        q = give(12) / d;
        print(d, q);
    }
    print("after");
}
