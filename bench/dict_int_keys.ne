// Dicts keyed by INT: inserts, reads and updates.
main(){
    table = {};
    for(i = 0; i < 200000; i = i + 1){
        table[i * 7] = i;
    }
    sum = 0;
    for(i = 0; i < 200000; i = i + 1){
        key = i * 7;
        table[key] = table[key] + 1;
        sum = sum + table[key];
    }
    print(sum, table.size());
}
