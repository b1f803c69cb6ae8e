// Members read through a variable keep where they came from: writes
// through an element of a member, a copy of a member, a second name for
// an instance, and values returned by methods.
class Bag(){
    self.arr = [1, 2, 3];
    self.n = 5;
    self.s = "abc";
    self.d = {"k": 1};
    func arr_of(){
        return self.arr;
    }
    func n_of(){
        return self.n;
    }
    func set_first(v){
        self.arr[0] = v;
        t = self.arr;
        t[1] = v;
        return t;
    }
}

main(){
    b = Bag();
    print(b.arr, b.n, b.s, b.d);
    x = b.arr;
    x[2] = 9;
    print(b.arr, x);
    print(b.arr);
    for(i = 4; i < 7; i = i + 1){
        print(b.set_first(i), b.arr, b.arr[0] + b.n);
    }
    y = b.n_of();
    y = y + 1;
    print(y, b.n, b.n_of() + b.n);
    print(_type(b.arr), _type(b.n_of()), b.s.size(), b.d["k"]);
    q = b;
    for(i = 11; i < 13; i = i + 1){
        q.n = i;
        print(b.n, q.n);
    }
    z = b.d;
    z["k"] = 2;
    print(b.d, z);
}
