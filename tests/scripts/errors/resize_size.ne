main(){
    a = [1];
    a.resize(100000000000);
    print("not reached");
}
