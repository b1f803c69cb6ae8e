// Instances made with an argument for each parameter: literals, locals,
// expressions, calls, instances and containers as arguments, a parameter
// the body reassigns, nested instantiation in an argument, and at the end
// an argument with no value, reported at the call.
class Pair(first, second){
    self.first = first;
    self.second = second;
    first = 0;
    func swapped(){
        return Pair(self.second, self.first);
    }
}

class Empty(){
    self.made = 1;
}

func twice(n){
    return n * 2;
}

main(){
    k = 4;
    items = [1, 2];
    a = Pair(1, 2.5);
    b = Pair(k, k + 1);
    c = Pair(twice(k), items);
    d = Pair(Pair("x", "y"), Empty());
    print(a.first, a.second, b.first, b.second, c.first, c.second);
    print(d.first.first, d.first.second, d.second.made);
    s = d.swapped();
    print(s.first.made, s.second.second, b.swapped().first);
    items.append(3);
    print(c.second, _type(Empty()));
    e = Pair(1, missing);
    print("after", e);
}
