// Instances of one class given their members in different orders, numbers
// and ways: each sees its own members alone, in key order, whatever the
// instances made before it were given.
class Bag(n){
    if (n > 0){
        self.b = n;
    }
    self.a = n * 10;
    if (n > 1){
        self.c = "third";
    }
    func grow(k){
        i = 0;
        while (i < k){
            if (i == 0){ self.g0 = i; }
            if (i == 1){ self.g1 = i; }
            if (i == 2){ self.g2 = i; }
            if (i == 3){ self.g3 = i; }
            if (i == 4){ self.g4 = i; }
            i = i + 1;
        }
        return self;
    }
    func early(){
        return self.late;
    }
}

// Fields given in every order.
class Any(){
    func put(k){
        if (k == 0){ self.f0 = 0; }
        if (k == 1){ self.f1 = 10; }
        if (k == 2){ self.f2 = 20; }
        if (k == 3){ self.f3 = 30; }
        if (k == 4){ self.f4 = 40; }
        return self;
    }
    func total(){
        return self.f0 + self.f1 + self.f2 + self.f3 + self.f4;
    }
}

// More fields than any room an instance is given.
class Wide(){
    self.f01 = 1; self.f02 = 2; self.f03 = 3; self.f04 = 4; self.f05 = 5; self.f06 = 6;
    self.f07 = 7; self.f08 = 8; self.f09 = 9; self.f10 = 10; self.f11 = 11; self.f12 = 12;
    self.f13 = 13; self.f14 = 14; self.f15 = 15; self.f16 = 16; self.f17 = 17; self.f18 = 18;
    func sum(){
        return self.f01 + self.f09 + self.f18;
    }
}

// A class body that makes self another class's instance, then defines.
class Other(){
    self.own = 1;
    self = Bag(2);
    func added(){
        return "added to a bag";
    }
}

func keys(d){
    line = "";
    it = d.begin();
    while (!d.end(it)){
        pair = d.get(it);
        value = pair[1];
        if (_type(value) == "HANDLE"){
            value = "method";
        }
        line = line + pair[0] + "=" + _str(value) + " ";
        it = d.next(it);
    }
    return line;
}

func show(label, instance){
    holder = {};
    print(label, holder._restore(instance._getptr()).size(), keys(holder._restore(instance._getptr())));
}

main(){
    // Different members in different orders, read by the same forms.
    bags = [Bag(0), Bag(1), Bag(2), Bag(3), Bag(0)];
    for (i = 0; i < bags.size(); i = i + 1){
        bag = bags[i];
        show("bag", bag);
    }
    print(bags[1].b, bags[2].c, bags[0].a, bags[4].a);

    // Fields made by a method, more each time, on instances made before and after.
    for (k = 0; k <= 5; k = k + 1){
        show("grown", Bag(k % 3).grow(k));
    }
    first = Bag(1);
    later = Bag(1);
    first.grow(5);
    show("first", first);
    show("later", later.grow(2));
    print(first.g4, later.g1);

    // A member read through self before it exists, then made.
    e = Bag(1);
    print(_type(e.early()));
    show("early", e);
    w = Wide();
    print(w.sum(), w.f17);
    show("wide", w);
    print(Wide().sum(), Wide().f18);

    made = [];
    for (a = 0; a < 5; a = a + 1){
        for (b = 0; b < 5; b = b + 1){
            for (c = 0; c < 5; c = c + 1){
                for (d = 0; d < 5; d = d + 1){
                    e = 10 - a - b - c - d;
                    if (a != b && a != c && a != d && b != c && b != d && c != d && e >= 0 && e < 5 &&
                        e != a && e != b && e != c && e != d){
                        made.append(Any().put(a).put(b).put(c).put(d).put(e));
                    }
                }
            }
        }
    }
    sum = 0;
    for (i = 0; i < made.size(); i = i + 1){
        sum = sum + made[i].total();
    }
    print(made.size(), sum);
    show("any first", made[0]);
    show("any last", made[made.size() - 1]);

    o = Other();
    print(_type(o), o.c, o.added());
    show("other", o);

    // An instance walked, then written and grown.
    p = Bag(2);
    show("walked", p);
    p.a = 5;
    p.grow(1);
    show("printed", p);

    // Copies and erasures through the storage touch one instance only.
    q = Bag(3);
    c = _copy(q);
    c.a = "copy";
    holder = {};
    d = holder._restore(q._getptr());
    print(d.erase("b"), d.size());
    show("erased", q);
    show("copy", c);
    r = Bag(3);
    show("next", r);
    print(r.b);
    print(q.b);
}
