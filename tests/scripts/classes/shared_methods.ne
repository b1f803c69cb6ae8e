// What scripts see of an instance's members: its methods are members of
// every instance, in key order, however they are read, counted, walked,
// written over or erased, and whichever instance was made first.
func twice(v){
    return v * 2;
}

class Point(x, y){
    self.x = x;
    self.y = y;
    func sum(){
        return self.x + self.y;
    }
    func area(){
        return self.x * self.y;
    }
}

// Members named like a method, before and after it.
class Shadow(){
    self.early = "field";
    func early(){
        return "method early";
    }
    func late(){
        return "method late";
    }
    self.late = "field";
    print("inside:", _type(self.early), self.late);
}

// A class body that sees its methods appear one by one.
class Growing(){
    print("before:", _type(self.one));
    func one(){
        return 1;
    }
    print("between:", self.one(), _type(self.two));
    func two(){
        return 2;
    }
    print("after:", self.two());
}

// A class body that makes another instance while it is being made.
class Outer(n){
    self.inner = Point(n, n + 1);
    func total(){
        return self.inner.sum() + self.inner.area();
    }
}

func walk(d){
    it = d.begin();
    while (!d.end(it)){
        pair = d.get(it);
        printf("%s=%s ", pair[0], _type(pair[1]));
        it = d.next(it);
    }
    print("\n");
}

main(){
    p = Point(3, 4);
    q = Point(5, 6);
    print(p.sum(), p.area(), q.sum(), q.area());

    print(_type(q));

    // As a DICT sharing the storage: size, key order, lookups.
    holder = {};
    d = holder._restore(p._getptr());
    print(d.size(), _len(d), d.find("sum") != null, _type(d.find("area")));
    walk(d);

    // Writing over a method on one instance only.
    p.sum = 10;
    print(p.sum, q.sum());
    p.area = twice;
    print(p.area(21), q.area());

    // Erasing a method from one instance only.
    e = holder._restore(q._getptr());
    print(e.erase("area"), e.size());
    walk(e);
    r = Point(7, 8);
    print(r.area(), r.sum());

    // A method read as a value and called on another instance.
    m = r.sum;
    print(_type(m), m(q));

    // Adding members to an instance that shares its methods.
    s = Point(1, 1);
    t = holder._restore(s._getptr());
    t["extra"] = 5;
    t["aaa"] = 0;
    walk(t);
    print(s.sum(), s.extra);

    // Copies are instances of their own.
    c = _copy(r);
    c.sum = "replaced";
    print(c.sum, r.sum(), _type(c));
    walk(holder._restore(c._getptr()));

    // Identity, not contents, makes equality.
    u = Point(7, 8);
    print(u == r, r == r, u != r);

    x = Shadow();
    print(x.early(), x.late);
    walk(holder._restore(x._getptr()));
    g = Growing();
    o = Outer(2);
    print(o.total());
    walk(holder._restore(o._getptr()));

    // Clearing an instance through its storage.
    z = Point(1, 2);
    zd = holder._restore(z._getptr());
    zd.clear();
    print(zd.size(), _type(z));
    z.sum();
}
