main(){
    a = [1];
    a.push_back(2);
}
