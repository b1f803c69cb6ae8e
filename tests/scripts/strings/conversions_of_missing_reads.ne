// A read outside an array converts as the missing value it gives: refused, reported.
main(){
    row = ["1", "2"];
    print(_int(row[1]) + _int(row[5]));
    print(_str(missing));
}
