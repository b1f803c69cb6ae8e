main(){
    s = "hello";
    print(s.substr(5));
    print(s.substr(6));
    print("not reached");
}
