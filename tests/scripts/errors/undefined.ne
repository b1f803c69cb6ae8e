main(){
    print("before");
    x = y + 1;
    print("after");
}
