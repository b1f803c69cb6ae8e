// The same member read or written at one place of the script, while the
// instance behind it changes: another instance, a member added, a member
// erased and inserted again through a dict view of the instance.
class Box(v){
    self.v = v;
    func get(){
        return self.v;
    }
    func mark(n){
        self.extra = n;
        return self.extra;
    }
    func put(n){
        self.v = n;
        return self.v;
    }
}

func show(b){
    return b.v;
}

main(){
    boxes = [Box(1), Box("two"), Box(-3), Box(4.5), Box(5)];
    for(i = 0; i < 5; i = i + 1){
        b = boxes[i];
        print(show(b), b.get(), b.v + b.v);
    }

    a = Box(1);
    for(i = 0; i < 3; i = i + 1){
        print(a.put(a.v + 10), a.get());
        print(a.mark(i), a.extra);
    }

    y = Box(8);
    d = {};
    view = d._restore(y._getptr());
    for(i = 0; i < 4; i = i + 1){
        print(y.v, y.get());
        view.erase("v");
        view.insert("v", i * 100);
        y.v = y.v + 1;
    }
    view.erase("v");
    print(view.size(), y.get());
    print(y.v);
}
