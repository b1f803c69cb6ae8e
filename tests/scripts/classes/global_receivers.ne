// Members read, written and called through a global instance, while the
// globals change around it: replaced, erased and made again, joined by
// many more, erased for good.
class P(x){
    self.x = x;
    func get(){
        return self.x;
    }
}

shared = P(1);
other = P(5);

func replace_shared(n){
    globals = _getargv("__G__");
    globals["shared"] = P(n);
    return n;
}

func remake_shared(){
    globals = _getargv("__G__");
    globals.erase("shared");
    globals["shared"] = P(100);
    return 0;
}

main(){
    total = 0;
    for(i = 0; i < 3; i++){
        t = shared.x;
        shared.x = t + 1;
        total = total + shared.get();
    }
    print(total, shared.x);
    replace_shared(10);
    print(shared.x, shared.get());
    remake_shared();
    print(shared.x, shared.get());
    g = _getargv("__G__");
    for(i = 0; i < 20; i++){
        g["k" + i] = i;
    }
    shared.x = 7;
    print(shared.x, shared.get(), other.get());
    shared.x = replace_shared(20) + 1;
    print(shared.x, shared.get());
    g.erase("shared");
    t = shared.x;
    print("not reached");
}
