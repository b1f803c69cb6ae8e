// _len of a local not yet set, in a compiled loop condition.
main(){
    print("before");
    for(i = 0; i < _len(items); i++){
        print("never");
    }
    items = [1];
}
