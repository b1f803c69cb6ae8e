// Native calls and lengths in compiled bodies: fixed and computed names,
// names no function takes, wrong counts, arguments with effects in order,
// and loops over sets tested against null.
func noted(text, value){
    print("argument", text);
    return value;
}

func walk(s){
    seen = "";
    it = _fun("set_begin", s);
    while(it != null){
        seen = seen + _str(_fun("set_get", s, it)) + ",";
        it = _fun("set_next", s, it);
    }
    return seen;
}

main(){
    s = _fun("set_create");
    print(_fun(), _fun("no_such_native", 1), _fun("set_size"), _fun("set_insert", s), _fun("math_sqrt", 1, 2));
    print(_fun("set_insert", s, noted("first", 3)), _fun("set_insert", noted("set", s), noted("second", 3)));
    _fun("set_insert", s, _fun("set_size", s) + 10);
    _fun("set_insert", s, "k" + 2);
    name = "math_sqrt";
    print(_fun(name, 16), _fun("math_" + "sqrt", 9.0), _fun(5, 1), walk(s));
    found = 0;
    for(i = 0; i < 20; i++){
        if(_fun("set_find", s, i) != null){
            found = found + 1;
        }
        if(_fun("set_find", s, i) == null){
            found = found + 100;
        }
    }
    print(found, _fun("set_size", s), _fun("set_free", s), _fun("set_size", s));

    a = [1, 2, 3];
    d = {"x": 1};
    t = "héllo";
    e = [];
    n = null;
    z = 0;
    total = 0;
    for(i = 0; i < _len(a); i++){
        total = total + _len(a) + _len(d) + _len(t);
    }
    print(total, _len(e), _len(a[0] + ""), _len("abc"), _len([[1], 2]), n == null, n != null, z == null, z != null,
          s == null, s != null, e == null);
}
