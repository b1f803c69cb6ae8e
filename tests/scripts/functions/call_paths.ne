// Text literals passed to functions, classes, methods and function values;
// function values calling functions of numbers alone, with numbers of each
// kind, other values and a report from inside.
func tag(label, n){
    return label + ":" + n;
}

func twice(x){
    return x + x;
}

func ratio(a, b){
    return a / b;
}

class Named(name){
    self.name = name;
    func greet(other){
        return self.name + " meets " + other;
    }
}

main(){
    print(tag("a", 1), tag("", 2));
    n = Named("ann");
    print(n.name, n.greet("bob"), n.greet(""));
    f = tag;
    print(f("c", 3));
    t = twice;
    print(t(4), t(2.5), t("ab"), t(-3));
    s = "xy";
    print(t(s), twice(s));
    for(i = 0; i < 3; i++){
        print(t(i));
    }
    r = ratio;
    print(r(7, 2), r(7.0, 2), r(1, 4.0));
    print(r(1, 0));
    print("not reached");
}
