// A report of sprintf rows appended to one text.
main(){
    text = "";
    for(i = 0; i < 25000; i = i + 1){
        text = text + sprintf("%6d %-8s %8.2f\n", i, "row" + (i % 7), i * 0.5);
    }
    print(text.size(), text.substr(text.size() - 27, 26));
}
