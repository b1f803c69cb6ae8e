// A piece that is not text or a number ends the growth with the operator's
// reports, as for any sum.
main(){
    s = "a";
    d = {"k": 1};
    print("before");
    s = s + "b" + d + 3;
    print("after", s);
}
