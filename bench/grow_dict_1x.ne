main(){
    table = {};
    for(i = 0; i < 100000; i = i + 1){
        table["k" + i] = i;
    }
    print(table.size());
}
