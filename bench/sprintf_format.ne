// Text formatted with sprintf: integers, padded fields, reals and texts.
main(){
    length = 0;
    for(i = 0; i < 150000; i = i + 1){
        line = sprintf("%05d|%-8s|%8.3f|%x|%s", i, "name", i / 7.0, i, "end");
        length = length + line.size();
    }
    print(length);
}
