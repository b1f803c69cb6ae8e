main(){
    s = "abc";
    n = s.size(1);
    print("not reached");
}
