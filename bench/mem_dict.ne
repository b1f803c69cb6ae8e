main(){
    table = {};
    for(i = 0; i < 200000; i = i + 1){
        table["key" + i] = i;
    }
    print(table.size());
}
