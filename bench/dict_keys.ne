main(){
    table = {};
    for(i = 0; i < 300000; i = i + 1){
        table["key" + i] = i;
    }
    sum = 0;
    for(i = 0; i < 300000; i = i + 1){
        sum = sum + table["key" + i];
    }
    print(sum, table.size());
}
