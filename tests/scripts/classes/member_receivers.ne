// One place meets instances held in globals and locals, a member holding
// a method, an instance nested in a member, a global replaced while its
// member is assigned, and at last a dict, which answers members through
// its library. A member read keeps where it came from.
class P(x){
    self.x = x;
    func twice(){
        return self.x * 2;
    }
}

class Bag(){
    self.arr = [1, 2];
}

class Holder(inner){
    self.inner = inner;
}

shared = P(10);

func bump_shared(n){
    shared.x = shared.x + n;
    return shared.x;
}

func replace_shared(){
    global shared;
    shared = P(100);
    return 1;
}

func x_of(o){
    return o.x;
}

// The value returned carries where it was read: o, then the index path.
func arr_of(o){
    return o.arr;
}

func inner_of(h){
    return h.inner;
}

main(){
    print(bump_shared(1), bump_shared(2), shared.x, x_of(shared));
    shared = P("s");
    print(bump_shared("t"), x_of(shared));
    old = shared;
    shared.x = replace_shared();
    a = old.x;
    b = shared.x;
    print(a, b);
    h = Holder(P(3));
    i = inner_of(h);
    i.x = 4;
    print(x_of(h.inner), h.inner.x);
    h.inner.x = 5;
    print(x_of(i));
    m = shared.twice;
    print(_type(m), m(P(21)));
    inner_of(h).x = 6;
    print(i.x);
    bag = Bag();
    o = Bag();
    arr_of(bag)[0] = 7;
    print(bag.arr, o.arr);
    print(x_of(P(1)), x_of({"x": 2}));
}
