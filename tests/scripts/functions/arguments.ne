// Arguments bound to parameters: numbers, texts and containers from
// locals, literals and expressions; defaults evaluated in the caller;
// containers shared with the callee and returned to the caller; at the
// end, a call without an argument for a parameter that has no default.
base = 100;

func add(a, b){
    return a + b;
}

func scaled(x, by = base + 1){
    return x * by;
}

func counted(){
    global base;
    base = base + 1;
    return base;
}

func later(x, y = counted()){
    return x + y;
}

func kinds(a, b, c){
    return _type(a) + " " + _type(b) + " " + _type(c);
}

func grow(list, item){
    list.append(item);
    return list;
}

func fresh(n){
    made = [n, n + 1];
    return made;
}

func keep(d){
    d["seen"] = 1;
    return d;
}

main(){
    i = 3;
    f = 2.5;
    s = "text";
    print(add(i, 1), add(1, i), add(i, i), add(f, i), add(s, i), add(i + 1, i * 2));
    print(add(add(i, 1), add(2, i)), add(i, add(i, add(i, 1))));
    print(kinds(i, f, s), kinds([1], {}, 1.0));
    print(scaled(2), scaled(2, 3), scaled(i, f));
    print(later(1), later(1, 1), later(1), base);
    numbers = [1];
    same = grow(numbers, 2);
    same.append(3);
    print(numbers, same);
    made = fresh(i);
    made[0] = 9;
    print(made, fresh(i));
    table = {};
    back = keep(table);
    back["more"] = 2;
    print(table.size(), back.size());
    print(scaled());
    print("after no argument");
}
