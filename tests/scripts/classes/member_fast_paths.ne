// Member reads and writes through local receivers, where the compiled
// forms take their short way: numbers read and written in place, a pure
// value written over a number, a member made through self, and each case
// that must leave the short way (a text entry, an UNDEFINED entry, a
// missing member, a private name, a member erased behind the cache, an
// instance of another class, a method written over).
class P(x, y){
    self.x = x;
    self.y = y;
    func sum(){
        return self.x + self.y;
    }
    func made(k){
        self.k = k;
        self.k = self.k * 2 + self.x;
        return self.k;
    }
}

class Q(y, x){
    self.y = y;
    self.x = x;
    self.sum = 7;
    func sum(){
        return 0;
    }
}

class R(){
    func sum(){
        return 1;
    }
    self.sum = 2;
    self._hidden = 3;
}

main(){
    total = 0;
    points = [P(1, 2), P(2.5, 1), Q(10, 20), P("a", "b")];
    for(i = 0; i < 4; i++){
        p = points[i];
        t = p.x;
        u = p.y;
        print(t, u, _type(t));
        p.x = p.x + p.y;
        print(p.x);
    }
    p = P(3, 4);
    for(i = 0; i < 3; i++){
        p.x = i;
        t = p.x;
        total = total + t + p.sum();
        f = i + 0.5;
        p.y = f;
        print(p.x, p.y, p.sum(), p.made(i), p.k);
    }
    print(total);
    // A new instance each pass: the caches meet a new map every time.
    for(i = 0; i < 3; i++){
        p = P(i, i + 1);
        p.x = p.x * 10;
        t = p.x;
        print(t, p.y, p.sum());
    }
    // An entry that holds text, then a number again.
    p = P(1, 2);
    s = "text";
    p.x = s;
    t = p.x;
    print(t, _type(t));
    p.x = 5;
    t = p.x;
    print(t);
    // Members erased and added again through a view of the same dict.
    d = {};
    view = d._restore(p._getptr());
    for(i = 0; i < 3; i++){
        t = p.x;
        view.erase("x");
        view.insert("x", i * 100);
        p.x = p.x + 1;
        u = p.x;
        print(t, u, view.size());
    }
    // Written over a shared method, then through it again.
    q = Q(1, 2);
    n = 3;
    q.sum = n;
    t = q.sum;
    print(t, q.x, q.y);
    r = R();
    t = r.sum;
    print(t);
    r.sum = r.sum + 1;
    t = r.sum;
    print(t);
    // An UNDEFINED entry outside self: reported.
    v = {};
    p.y = v.nothing;
    t = p.y;
    print("after", t);
}
