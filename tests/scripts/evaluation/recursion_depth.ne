// Recursion without end is reported once, at the call that goes too deep.
func down(n){
    return down(n + 1) + 1;
}

main(){
    print("start");
    print(down(0));
    print("after");
}
