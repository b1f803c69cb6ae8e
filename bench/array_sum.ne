main(){
    values = [];
    for(i = 0; i < 900000; i = i + 1){
        values.append(i);
    }
    sum = 0;
    for(i = 0; i < values.size(); i = i + 1){
        sum = sum + values[i];
    }
    print(sum);
}
