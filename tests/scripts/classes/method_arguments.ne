// Method calls whose arguments have no effects, each bound to its
// parameter as the call gives it: literals, locals of every kind, an
// expression, a global, a member and an element (their index paths left
// behind: a write through the parameter lands in the value passed), a
// function value that keeps what makes it callable, and self passed on.
// At the end a call with more arguments than the method takes.
class Box(items){
    self.items = items;
    self.count = 0;
    func put(v, at){
        v[at] = "put";
        self.count = self.count + 1;
        return v;
    }
    func five(a, b, c, d, e){
        return a + b * 2 + c * 3 + d * 4 + e * 5;
    }
    func show(a, b, c){
        return _type(a) + " " + _type(b) + " " + _type(c);
    }
    func apply(f, v){
        return f(v);
    }
    func peer(other){
        return other.count + self.count;
    }
    func mutual(other){
        return other.peer(self);
    }
}

func twice(n){
    return n * 2;
}

level = 3;

main(){
    global level;
    b = Box([1, 2]);
    n = 4;
    f = 0.5;
    s = "s";
    a = [[1, 2], [3, 4]];
    d = {"k": 1};
    x = b.show(1, 2.5, "t");
    y = b.show(n, f, s);
    z = b.show(a, d, b);
    print(x, y, z);
    x = b.five(1, 2, 3, 4, 5);
    y = b.five(n, n % 3, n * 2, level, f);
    z = b.five(level, level, level, level, level);
    print(x, y, z);
    x = b.put(a[0], 1);
    y = b.put(b.items, 0);
    print(x, a, y, b.items, b.count);
    g = twice;
    x = b.apply(g, 21);
    y = b.apply(g, f);
    print(x, y);
    c = Box([]);
    x = b.peer(c);
    y = c.mutual(b);
    z = b.peer(b);
    print(x, y, z);
    for(i = 0; i < 3; i++){
        x = b.five(i, i, i, i, i);
        y = c.show(i, b, c);
        print(x, y);
    }
    x = b.five(1, 2, 3, 4, 5, 6);
    print("after");
}
