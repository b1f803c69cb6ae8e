// One place writes and reads members while what it reaches changes:
// instances of other classes, members erased and added again through a
// dict view, an instance restored from its storage handle, a method
// written over by a field.
class A(v){
    self.v = v;
    self.w = 0;
}

class B(v){
    self.u = "b";
    self.v = v;
}

class Counter(){
    self.made = 0;
    func bump(){
        self.made = self.made + 1;
        self.last = self.made * 10;
        return self.last;
    }
    func peek(){
        return self.missing;
    }
}

class Shadow(){
    func len(){
        return 1;
    }
    self.len = 5;
}

func put(o, n){
    o.v = o.v + n;
    o.v = o.v + o.v;
    return o.v;
}

main(){
    items = [A(1), B(2), A(3.5), B("x")];
    for(i = 0; i < 4; i = i + 1){
        o = items[i];
        print(put(o, i), o.v, _type(o));
    }
    c = Counter();
    for(i = 0; i < 3; i = i + 1){
        made = c.made;
        last = c.last;
        print(c.bump(), made, last, c.peek());
    }
    d = {};
    view = d._restore(c._getptr());
    for(i = 0; i < 3; i = i + 1){
        view.erase("made");
        view.insert("made", i * 100);
        made = c.made;
        print(c.bump(), view.size(), made);
        view.erase("last");
        c.made = c.made + 1;
        made = c.made;
        print(view.size(), c.peek(), made, view.find("made"));
    }
    a = A(7);
    b = A(8);
    ptr = b._getptr();
    for(i = 0; i < 2; i = i + 1){
        v = a.v;
        print(v);
        a.v = a.v + 1;
        a = a._restore(ptr);
    }
    print(a.v, b.v);
    s = Shadow();
    len = s.len;
    print(len, _type(len));
    s.len = s.len + 1;
    len = s.len;
    print(len);
    print(s.len());
}
