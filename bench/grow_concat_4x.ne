main(){
    text = "";
    for(i = 0; i < 80000; i = i + 1){
        text = text + "ab";
    }
    print(text.size());
}
