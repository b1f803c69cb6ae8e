// A function of numbers alone that divides by zero deep in a recursion
// reports it at the division, once.
func ratio(a, b){
    if(b > 0)
        return ratio(a, b - 1) + a / b;
    return a / b;
}

main(){
    print(ratio(12, 0 + 1) - 12);
    print(ratio(12, 3));
    print("after");
}
