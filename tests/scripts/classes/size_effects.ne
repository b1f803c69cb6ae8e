// An instance's own size method is a call like any other: what it does
// happens, in order, wherever its result is used. Here it replaces the
// array its result is appended to, so the append goes to the array the
// receiver variable held when the call began.
class Sized(n){
    self.n = n;
    func size(){
        print("size of", self.n);
        globals = _getargv("__G__");
        globals["items"] = 0;
        fresh = [5];
        globals["items"] = fresh;
        return self.n;
    }
}

items = [1, 2];

main(){
    s = Sized(7);
    items.append(s.size());
    print(items.size(), items[0]);
    total = 0;
    for(i = 0; i < s.size(); i = i + 7){
        total = total + 1;
    }
    print(total, s.size() + 1);
}
