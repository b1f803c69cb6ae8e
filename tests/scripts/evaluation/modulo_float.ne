// % takes INTs only: a FLOAT operand is reported at its operator.
func rest(a, b){
    return a % b;
}

main(){
    print(rest(7, 3));
    print(rest(7.5, 2));
    print("after");
}
