class Box(v){
    self.v = v;
}

main(){
    b = Box(1);
    h = b._getptr(1);
}
