// Function values read from locals, globals, parameters, elements and
// members, and called through them; a call through a variable reads the
// variable before its arguments, which may change it.
func square(x){
    return x * x;
}

func add(a, b = 10){
    return a + b;
}

class Pair(a, b){
    self.a = a;
    self.b = b;
    func sum(){
        return self.a + self.b;
    }
}

func apply(f, x){
    return f(x);
}

func apply_two(f, x, y){
    return f(x, y);
}

g = square;

func through_global(x){
    return g(x);
}

func switch_global(x){
    global g;
    g = add;
    return x;
}

main(){
    f = square;
    a = f(3);
    b = apply(square, 4);
    c = apply(f, 5);
    print(a, b, c, through_global(7));
    h = add;
    a = h(1);
    b = h(1, 2);
    c = apply_two(add, 3, 4);
    print(a, b, c, apply(add, 5));
    a = g(switch_global(2));
    b = g(2);
    print(a, b);
    k = Pair;
    p = k(1, 2);
    print(p.sum(), _type(k), _type(p), _type(f));
    m = p.sum;
    a = m(p);
    b = apply(m, Pair(3, 4));
    print(a, b);
    fs = [square, add];
    d = {"f": add};
    for(i = 0; i < 2; i = i + 1){
        one = fs[i];
        a = one(i + 5);
        b = apply(fs[i], i);
        c = apply(d["f"], i);
        print(a, b, c);
    }
    holder = Pair(square, add);
    first = holder.a;
    a = first(8);
    b = apply(holder.b, 8);
    print(a, b);
    ptr = p._getptr();
    a = ptr();
    print(_type(a));
    n = 3;
    a = n();
}
