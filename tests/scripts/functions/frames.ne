// Frames made from what the parser saw: parameters, locals in first-use
// order, recursion, a repeated parameter name, locals of class bodies and
// methods, and globals named inside functions.
total = 100;

func pick(a, a){
    return a;
}

func depth(n){
    if(n == 0)
        return 0;
    here = n * 10;
    below = depth(n - 1);
    return here + below;
}

func later(flag){
    if(flag)
        seen = "set";
    return seen;
}

func bump(step){
    global total;
    total = total + step;
    local = total * 2;
    return local;
}

class Box(w, h){
    area = w * h;
    self.area = area;
    func grow(by){
        bigger = self.area + by;
        self.area = bigger;
        return bigger;
    }
}

main(){
    print(pick(1, 2));
    print(depth(4));
    print(later(1));
    print(bump(5), total);
    box = Box(3, 4);
    print(box.area, box.grow(2), box.area);
    other = Box(1, 1);
    print(other.grow(1), box.area);
    print(later(0));
}
