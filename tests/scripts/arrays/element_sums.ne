// Elements read inside arithmetic, conditions and arguments: INT elements
// at valid positions, elements of other types, string and dict containers,
// and last a position out of range.
func twice(n){
    return n * 2;
}

main(){
    a = [1, 2, 3, "x", 2.5, [4]];
    total = 0;
    for(i = 0; i < 3; i = i + 1){
        total = total + a[i] * a[i];
    }
    print(total, a[0] + a[a[1]], twice(a[2] - a[0]));
    if(a[1] - 2)
        print("wrong");
    else
        print("zero is false");
    print(a[3] + a[0], a[4] + a[1], a[5][0] + 1);
    s = "abc";
    d = {0: 10, 1: 20};
    print(s[1] + 1, d[1] + d[0]);
    print(a[0] + a[9]);
}
