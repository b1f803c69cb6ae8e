main(){
    text = "";
    for(i = 0; i < 20000; i = i + 1){
        text = text + "ab";
    }
    print(text.size());
}
