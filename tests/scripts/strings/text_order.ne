// Texts ordered and compared by their bytes, unsigned, then by length:
// long common starts, a text that starts another, bytes above 127 and the
// empty text, read from locals and from elements.
main(){
    start = "abcdefghijklmnopqrstuvwxyz";
    texts = [start + "-1", start + "-2", start, start + "é", "", "b", "a", start + "-1"];
    for(i = 0; i < texts.size(); i++){
        line = "";
        for(j = 0; j < texts.size(); j++){
            line = line + (texts[i] < texts[j]) + (texts[i] <= texts[j]) + (texts[i] == texts[j]);
            line = line + (texts[i] != texts[j]) + (texts[i] > texts[j]) + (texts[i] >= texts[j]) + " ";
        }
        print(line);
    }
    one = texts[0];
    two = texts[1];
    same = texts[7];
    high = texts[3];
    print(one < two, one == same, one != same, two > one, high > one, start < high, start >= one, "" < start);
}
