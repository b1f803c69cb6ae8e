// Methods with other variables take turns at one depth, as do a method
// and a function, from a loop and from a method: each starts with all of
// its variables unset, also when more methods than a few take turns (the
// last call reads a variable it never set, where the call before it had
// set one at the same place).
func plain(n){
    if(n >= 0)
        mine = "plain";
    return mine;
}

class Turns(base){
    self.base = base;
    func wide(a, b, c){
        d = a + b + c;
        e = "e";
        return d + self.base;
    }
    func one(n){
        if(n > 0)
            kept = n;
        return _type(kept);
    }
    func two(n){
        first = "first";
        if(n > 1)
            second = n;
        return _type(second);
    }
    func three(n){
        if(n > 2)
            third = "t";
        return _type(third);
    }
    func four(n){
        if(n > 3)
            fourth = 4.5;
        return _type(fourth);
    }
    func five(n){
        if(n > 4)
            fifth = [];
        return _type(fifth);
    }
    func all(n){
        a = self.wide(n, 1, 1);
        b = self.one(n + 1);
        c = plain(n);
        d = self.two(n + 2);
        return a + " " + b + " " + c + " " + d;
    }
}

main(){
    t = Turns(10);
    for(i = 0; i < 3; i++){
        a = t.wide(i, 2, 3);
        b = t.one(i + 1);
        c = plain(i);
        d = t.two(i + 2);
        e = t.three(i + 3);
        f = t.four(i + 4);
        g = t.five(i + 5);
        h = t.all(i);
        print(a, b, c, d, e, f, g, h);
    }
    a = t.two(5);
    b = t.one(0);
    print("after", a, b);
}
