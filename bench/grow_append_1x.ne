main(){
    values = [];
    for(i = 0; i < 250000; i = i + 1){
        values.append(i);
    }
    print(values.size());
}
