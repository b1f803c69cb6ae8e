main(){
    for(i = 0; i < 210000; i = i + 1){
        printf("%d %s %5.2f\n", i, "row", i * 0.5);
    }
}
