main(){
    total = 0;
    values = [1, 1, 2, 3, 5, 8];
    for(i = 0; i < values.size(); i = i + 1){
        if(values[i] == 2){
            continue;
        }
        total = total + values[i];
    }
    print("sum:", total);
    print(total > 10 ? "large" : "small");
}
