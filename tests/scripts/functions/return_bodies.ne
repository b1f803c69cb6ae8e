// Functions and methods whose whole body is one return: of a number, of a
// parameter, of nothing, of a call, of a member, and at last of a variable
// that was never set, which is reported where it is read.
func twice(n){
    return n * 2;
}

func same(v){
    return v;
}

func nothing(){
    return;
}

func chain(n){
    return twice(same(n)) + 1;
}

class Cell(v){
    self.v = v;
    func get(){
        return self.v;
    }
    func doubled(){
        return twice(self.v);
    }
    func empty(){
        return;
    }
}

func broken(){
    return missing;
}

main(){
    c = Cell("text");
    d = Cell(21);
    print(twice(4), same("s"), _type(nothing()), chain(5));
    print(c.get(), d.doubled(), _type(c.empty()), same([1, 2]).size());
    print(broken());
    print("not reached");
}
