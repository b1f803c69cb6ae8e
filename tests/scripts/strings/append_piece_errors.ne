// A piece that is neither text nor a number is reported at its operator;
// the pieces after it are not evaluated, and the statements after it do
// not run.
func loud(v){
    print("loud", v);
    return v;
}

main(){
    t = "a";
    t = t + loud("b") + loud([1]) + loud("c");
    print("after", t);
}
