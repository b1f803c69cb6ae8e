// _int, _str and _float of element and variable reads: texts, numbers and
// handles made anew, values of their own type as read, refusals reported.
table = ["40", 2.75, 7, "x"];

main(){
    row = ["12", "-3", "4.5", 9, 1.25, [1], "007"];
    print(_int(row[0]) + _int(row[1]), _int(row[2]), _int(row[3]), _int(row[4]), _int(row[6]));
    print(_str(row[3]) + "|", _str(row[4]) + "|", _str(row[0]) + "|");
    print(_float(row[0]) + 0.5, _float(row[3]) / 2, _float(row[4]));
    print(_int(table[0]) + 2, _str(table[2]) + "!", _float(table[1]) * 2, _int(table[3]));
    sum = 0;
    for(i = 0; i < 3; i++){
        sum = sum + _int(row[i]);
        row[i] = "" + (i * 10);
    }
    print(sum, row[0], row[1], row[2]);
    at = 1;
    print(_int(row[at + 1]), _str(row[at]), _float(row[0]));
    text = "15";
    real = 2.5;
    whole = 3;
    print(_int(text) + _int(real) + _int(whole), _str(whole) + _str(real) + _str(text));
    print(_float(text) + _float(whole) + _float(real));
    copy = _str(row[5]);
    print("after refusal");
}
