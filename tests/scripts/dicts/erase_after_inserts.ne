// Erasing through an iterator after keys came out of order leaves it on
// the pair (or element) that follows in key order.
main(){
    d = {1: "a", 2: "b", 3: "c"};
    it = d.begin();
    d.next(it);
    d.next(it);
    d[0] = "z";
    d.erase(it);
    print(d.end(it), d.get(it));

    f = {"c": 1, "get": 2, "x": 3};
    it = f.begin();
    f["g"] = 0;
    f.erase(it);
    print(f.get(it));

    r = {10: 1, 20: 2, 30: 3};
    back = r.rbegin();
    r[25] = 0;
    r.erase(back);
    print(r.get(back), r);

    s = _fun("set_create", 5, 7, 9);
    it = _fun("set_begin", s);
    _fun("set_next", s, it);
    _fun("set_insert", s, 6);
    _fun("set_insert", s, 8);
    _fun("set_erase", s, it);
    print(_fun("set_get", s, it));
    _fun("set_free", s);

    // A walk that erases as it goes, a smaller key coming before each erase,
    // visits every pair once.
    w = {10: 1, 20: 2, 30: 3, 40: 4};
    it = w.begin();
    seen = "";
    while(!w.end(it)){
        pair = w.get(it);
        seen = seen + pair[0] + " ";
        w[pair[0] - 1] = 0;
        w.erase(it);
    }
    print(seen, w);

    t = _fun("set_create", 10, 20, 30);
    it = _fun("set_begin", t);
    seen = "";
    while(it != null){
        v = _fun("set_get", t, it);
        if(v == null){
            break;
        }
        seen = seen + v + " ";
        _fun("set_insert", t, v - 1);
        it = _fun("set_erase", t, it);
    }
    print(seen, _fun("set_size", t));
    _fun("set_free", t);
}
