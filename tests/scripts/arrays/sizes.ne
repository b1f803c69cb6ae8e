// name.size() inside integer expressions, for every kind of receiver: texts
// count bytes, arrays elements, dicts pairs; an instance's own size method
// is called; a value without a size is reported.
class Box(){
    func size(){
        return 42;
    }
}

main(){
    a = [1, 2, 3];
    s = "héllo";
    d = {"a": 1};
    b = Box();
    e = "";
    print(a.size() + 1, s.size() * 2, d.size() - 1, b.size() + 1, e.size() + 0);
    n = 0;
    for(i = 0; i < a.size(); i = i + 1){
        n = n + a[i];
        if(i == 0)
            a.append(10);
    }
    print(n, a.size());
    if(d.size() == 1)
        print("one pair");
    d["b"] = 2;
    while(d.size() < 4){
        d[d.size()] = 0;
    }
    print(d.size(), d);
    x = null;
    print(x.size() + 1);
}
