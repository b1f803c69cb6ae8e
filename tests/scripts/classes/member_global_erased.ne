// The global whose member is assigned goes while the value is evaluated:
// the write finds no global then.
class P(x){
    self.x = x;
}

shared = P(1);

func drop_shared(){
    globals = _getargv("__G__");
    globals.erase("shared");
    return 2;
}

main(){
    kept = shared;
    shared.x = drop_shared();
    print(kept.x);
}
