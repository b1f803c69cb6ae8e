// A member set from itself and one more operand: numbers of either kind,
// members holding anything else, members that take attributes from what
// was assigned to them, instances of other classes and instances that
// hold pairs, all through the same statements.
class Counter(start){
    self.n = start;
    self.s = "t";
    func bump(k){
        self.n = self.n + k;
        self.n = self.n * 2;
        self.n = self.n - 1;
        self.n = self.n % 1000;
        return self.n;
    }
    func text(){
        self.s = self.s + "x";
        return self.s;
    }
}

class Other(){
    self.pad = 0;
    self.n = 2.5;
}

func twice(o){
    o.n = o.n + o.n;
    return o.n;
}

func show(v){
    print(_type(v), v);
}

main(){
    c = Counter(3);
    print(c.bump(4), c.bump(5));
    show(c.n);
    print(c.text(), c.text());

    // A FLOAT, and INT with FLOAT.
    f = Counter(1.5);
    f.n = f.n / 2;
    show(f.n);
    f.n = f.n + 1;
    show(f.n);
    g = Counter(7);
    g.n = g.n / 2;
    show(g.n);
    g.n = g.n + 0.25;
    show(g.n);

    // Wrapping, and a comparison's INT.
    w = Counter(9223372036854775807);
    w.n = w.n + 1;
    show(w.n);
    w.n = w.n == -9223372036854775808;
    show(w.n);

    // Instances of two classes through one statement, and one that holds
    // pairs after a walk through its storage.
    o = Other();
    print(twice(c), twice(o), twice(c), twice(o));
    holder = {};
    d = holder._restore(c._getptr());
    it = d.begin();
    while (!d.end(it)) it = d.next(it);
    print(twice(c), c.bump(1));

    // A member that is no number.
    c.s = c.s + 1;
    show(c.s);

    // A member read on the right as well.
    p = Counter(10);
    q = Counter(20);
    p.n = p.n + q.n;
    q.n = q.n - p.n;
    print(p.n, q.n);

    // A number the operator gives none of.
    p.n = p.n % 0;
    print("after", p.n);
}
