main(){
    text = "";
    for(i = 0; i < 25000; i = i + 1){
        text = text + "x" + i % 10;
    }
    print(text.size(), text.substr(0, 10));
}
