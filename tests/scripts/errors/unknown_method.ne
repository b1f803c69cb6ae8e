main(){
    d = {};
    d.nosuch();
}
