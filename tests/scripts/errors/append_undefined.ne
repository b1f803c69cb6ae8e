main(){
    s = "a";
    s += missing;
    print("after", s);
}
