// Dicts large enough to be found by hash: key kinds, order, erasing while
// walking, sharing through _getptr, and growing and shrinking.
func filled(count){
    d = {};
    for(i = 0; i < count; i = i + 1){
        d[i * 37 % count] = i;
    }
    return d;
}

func walk(d){
    line = "";
    it = d.begin();
    while(d.end(it) == 0){
        pair = d.get(it);
        line = line + pair[0] + ":" + pair[1] + " ";
        d.next(it);
    }
    return line;
}

func back_walk(d){
    line = "";
    r = d.rbegin();
    while(d.rend(r) == 0){
        pair = d.get(r);
        line = line + pair[0] + " ";
        d.next(r);
    }
    return line;
}

main(){
    // INT, FLOAT and STRING keys of the same number stay three keys.
    mixed = filled(20);
    mixed[1.0] = "float one";
    mixed["1"] = "text one";
    mixed[2.5] = "float";
    mixed["10"] = "text ten";
    print(mixed.size(), mixed[1], mixed[1.0], mixed["1"], mixed.find(10), mixed.find("10"), mixed.find(10.0));
    print(mixed);
    print(mixed.insert(1, "again"), mixed.insert(1.0, "again"), mixed.insert("1", "again"), mixed.insert(1.5, "new"));
    print(mixed.erase(1.0), mixed.find(1), mixed.find("1"), mixed.find(1.0), mixed.size());

    // Every NaN is one key, after +inf; 0.0 and -0.0 are one key.
    nan = 0.0 / 0.0;
    inf = 1.0 / 0.0;
    reals = {};
    for(i = 0; i < 12; i = i + 1){
        reals[i * 0.5] = i;
    }
    reals[nan] = "nan";
    reals[inf] = "inf";
    reals[0.0 - inf] = "-inf";
    reals[(0.0 - 1.0) / inf] = "minus zero";
    reals[nan * 2.0] = "other nan";
    print(reals.size(), reals[nan], reals[0.0], reals.find(0.0 / 0.0));
    print(reals);
    print(reals.erase(nan), reals.find(nan), reals.size());

    // Containers are keys by identity, never by contents.
    a = [1, 2];
    b = [1, 2];
    inner = {"x": 1};
    byref = filled(10);
    byref[a] = "a";
    byref[b] = "b";
    byref[inner] = "inner";
    alias = a;
    print(byref[alias], byref[b], byref.find([1, 2]), byref[inner], byref.find({"x": 1}), byref.size());
    a.append(3);
    print(byref[a], byref.erase(alias), byref.find(a), byref[b], byref.size());

    // Erasing through a forward walk, a reverse walk and by key.
    d = filled(30);
    it = d.begin();
    while(!d.end(it)){
        pair = d.get(it);
        if(pair[0] % 3 == 0){
            d.erase(it);
        } else {
            d.next(it);
        }
    }
    print(d.size(), walk(d));
    r = d.rbegin();
    while(!d.rend(r)){
        pair = d.get(r);
        if(pair[0] % 2 == 0){
            d.erase(r);
        } else {
            d.next(r);
        }
    }
    print(d.size(), back_walk(d));
    stale = d.begin();
    d.next(stale);
    held = d.get(stale);
    print(d.erase(held[0]), d.get(stale), d.find(held[0]), d.size());
    for(i = 0; i < 30; i = i + 1){
        d.erase(i);
    }
    print(d.size(), d, d.end(d.begin()));
    d[7] = "back";
    for(i = 0; i < 10; i = i + 1){
        d["k" + i] = i;
    }
    print(d.size(), d[7], d["k9"], walk(d));

    // _getptr and _restore share the one storage.
    shared = filled(16);
    fresh = {};
    restored = fresh._restore(shared._getptr());
    restored[100] = "through restored";
    shared.erase(5);
    print(shared[100], restored.find(5), restored.size(), shared.size(), restored[15]);

    // A copy is a dict of its own.
    copied = _copy(shared);
    copied[200] = "copy only";
    copied.erase(100);
    print(copied.find(200), shared.find(200), copied.find(100), shared[100], copied.size(), shared.size());

    // Many keys: sums, order and lookups agree after erasing and inserting.
    big = filled(5000);
    for(i = 0; i < 5000; i = i + 2){
        big.erase(i);
    }
    for(i = 0; i < 5000; i = i + 4){
        big[i] = 0 - i;
    }
    total = 0;
    last = 0 - 1;
    ordered = 1;
    it = big.begin();
    while(big.end(it) == 0){
        pair = big.get(it);
        if(pair[0] <= last){
            ordered = 0;
        }
        last = pair[0];
        total = total + pair[1];
        big.next(it);
    }
    found = 0;
    for(i = 0; i < 5000; i = i + 1){
        if(big.find(i) != null){
            found = found + 1;
        }
    }
    print(big.size(), found, total, ordered, big[4], big[4999], big.find(4998));
    words = {};
    for(i = 0; i < 3000; i = i + 1){
        words["w" + (i * 7 % 3000)] = i;
    }
    print(words.size(), words["w0"], words["w2999"], words.find("w3000"), words.erase("w5"), words.find("w5"));
    big.clear();
    print(big.size(), big.find(1), big);
    big[1] = "one";
    print(big);
}
