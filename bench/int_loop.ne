main(){
    total = 0;
    for(i = 0; i < 2500000; i = i + 1){
        total = (total + i * 7 % 13) % 1000003;
    }
    print(total);
}
