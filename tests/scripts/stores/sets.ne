// Ordered sets: a loop over the elements, edits through iterators and the
// set algebra.
func show(s){
    text = "";
    it = _fun("set_begin", s);
    while(it != null){
        text = text + _str(_fun("set_get", s, it)) + " ";
        it = _fun("set_next", s, it);
    }
    return "{ " + text + "} size " + _str(_fun("set_size", s));
}

main(){
    s = _fun("set_create", 3, 1, 2, 1, "b", "a", 2.5, 1.0);
    print(show(s));
    print(_fun("set_insert", s, 4), _fun("set_insert", s, 4));
    print(_fun("set_find", s, "b"), _fun("set_find", s, "c"));

    it = _fun("set_begin", s);
    while(it != null){
        v = _fun("set_get", s, it);
        if(_type(v) == "STRING"){
            it = _fun("set_erase", s, it);
        } else {
            it = _fun("set_next", s, it);
        }
    }
    print(show(s));
    print(_fun("set_erase", s, 3), _fun("set_erase", s, 3));

    a = _fun("set_create", 1, 2);
    b = _fun("set_create", 2, 3);
    u = _fun("set_union", a, b);
    i = _fun("set_intersection", a, b);
    d = _fun("set_difference", a, b);
    print(show(u));
    print(show(i));
    print(show(d));

    alias = a;
    _fun("set_free", a);
    print(_fun("set_size", alias), _fun("set_begin", alias));
    _fun("set_clear", s);
    print(show(s));
    _fun("set_free", s);
    _fun("set_free", b);
    _fun("set_free", u);
    _fun("set_free", i);
    _fun("set_free", d);
}
