// Elements of every kind read into locals and globals, passed, appended and
// copied again: texts, arrays, dicts, instances, function values (called
// after each copy), NULL and missing elements; dict keys that are elements
// of an array; texts compared with each other and with numbers.
class P(x){
    self.x = x;
    func get(){
        return self.x;
    }
}

func twice(v){
    return v * 2;
}

func kind(v){
    return _type(v);
}

items = [];

func from_global(i){
    global items;
    held = items[i];
    return _type(held);
}

main(){
    global items;
    p = P(3);
    items = ["t", [1, 2], {"k": 5}, p, twice, null];
    for(i = 0; i < 6; i++){
        u = items[i];
        print(i, _type(u), kind(items[i]), from_global(i));
    }
    missing = items[6];
    print(_type(items[6]), _type(items[-1]));
    f = items[4];
    h = f;
    again = h;
    print(f(4), h(5), again(6));
    fs = [twice, kind, twice];
    total = 0;
    for(i = 0; i < 30; i++){
        call = fs[i % 3];
        copy = call;
        if(i % 3 == 1){
            print(copy(i));
        } else {
            total = total + copy(i);
        }
    }
    print(total);
    shared = items[1];
    shared.append(3);
    q = items[3];
    q.x = 9;
    print(items[1], p.get(), q.get());
    out = [];
    for(i = 0; i < 6; i++){
        out.append(items[i]);
    }
    call = out[4];
    print(_type(out[4]), call(7), out[0], out[1]);
    words = ["b", "a", "b", "c"];
    counts = {"a": 1, "b": 2};
    for(i = 0; i < 4; i++){
        print(words[i], counts[words[i]]);
    }
    print(counts[words[5]]);
    s1 = "alpha";
    s2 = "alpine";
    s3 = "alpha";
    high = "é";
    print(s1 == s2, s1 == s3, s1 != s2, s1 < s2, s2 < s1, s1 <= s3, s1 >= s2, s1 > s2);
    print(high > s1, s1 < high, "" < s1, words[0] == words[2], words[0] < words[1]);
    n = 1;
    print(s1 == n, n == s1);
    if(words[0] < words[3]){
        print("ordered");
    }
    print(s1 < n);
}
