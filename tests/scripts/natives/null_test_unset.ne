// A local tested against null before it is set.
main(){
    print("before");
    while(it != null){
        it = null;
    }
    it = 0;
}
