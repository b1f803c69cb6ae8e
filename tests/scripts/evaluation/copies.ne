// Copies from local to local: numbers over numbers, texts and arrays, a
// copy of a copy, a copy onto itself, a copy that keeps its value when its
// source steps on, an array shared by its copy, and a report for a copy
// of a variable that was never set.
func copies(start){
    a = start;
    b = "text";
    b = a;
    c = [1, 2];
    d = c;
    c = a;
    e = b;
    a++;
    f = a;
    f = f;
    g = 0.5;
    g = e;
    return [a, b, c, d, e, f, g];
}

main(){
    print(copies(1), copies(2.5), copies(9223372036854775807));
    arr = [1];
    alias = arr;
    alias[0] = 5;
    print(arr, alias);
    total = 0;
    for(i = 0; i < 4; i++){
        last = i;
        total = total + last;
    }
    print(last, total);
    kept = total;
    kept = missing;
    print("after", kept);
}
