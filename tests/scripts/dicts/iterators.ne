// Dict methods and walks with iterators.
func forgotten(){
    d = {"k": 1};
    return d._getptr();
}

main(){
    d = {};
    print(d.insert("k", 1), d.insert("k", 2), d.find("k"), d.find("none"));
    print(d.erase("k"), d.erase("k"), d.size());
    m = {2: "two", "a": "letter", 1: "one"};
    it = m.begin();
    while(m.end(it) == 0){
        pair = m.get(it);
        print(pair[0], pair[1]);
        m.next(it);
    }
    r = m.rbegin();
    while(m.rend(r) == 0){
        print(m.get(r));
        m.next(r);
    }
    empty = {};
    print(empty.end(empty.begin()), empty.rend(empty.rbegin()));
    n = {1: 10, 2: 20, 3: 30, 4: 40};
    it = n.begin();
    while(!n.end(it)){
        pair = n.get(it);
        if(pair[0] % 2 == 0){
            n.erase(it);
        } else {
            n.next(it);
        }
    }
    print(n);
    keys = {1: "int", 1.0: "float", "1": "text"};
    print(keys);
    s = {"x": 1, "y": 2};
    stale = s.begin();
    s.erase("x");
    print(s.get(stale), s.end(stale));
    s.clear();
    print(s.size(), s.get(stale));
    alias = s;
    alias.insert("z", 26);
    print(s);
    fresh = {};
    restored = fresh._restore(s._getptr());
    print(restored["z"]);
    gone = forgotten();
    print(fresh._restore(gone));
}
