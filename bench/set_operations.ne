// Sets: inserts, finds, the three algebra operations and ordered walks.
main(){
    a = _fun("set_create");
    b = _fun("set_create");
    seed = 7;
    for(i = 0; i < 100000; i = i + 1){
        seed = (seed * 1103515245 + 12345) % 2147483648;
        _fun("set_insert", a, seed % 200000);
        _fun("set_insert", b, "k" + seed % 150000);
        _fun("set_insert", b, seed % 100000);
    }
    found = 0;
    for(i = 0; i < 100000; i = i + 1){
        if(_fun("set_find", a, i) != null){
            found = found + 1;
        }
    }
    u = _fun("set_union", a, b);
    n = _fun("set_intersection", a, b);
    d = _fun("set_difference", a, b);
    walked = 0;
    last = 0;
    it = _fun("set_begin", n);
    while(it != null){
        last = _fun("set_get", n, it);
        walked = walked + 1;
        it = _fun("set_next", n, it);
    }
    print(found, _fun("set_size", a), _fun("set_size", b), _fun("set_size", u), _fun("set_size", n), _fun("set_size", d), walked, last);
    _fun("set_free", a);
    _fun("set_free", b);
    _fun("set_free", u);
    _fun("set_free", n);
    _fun("set_free", d);
}
