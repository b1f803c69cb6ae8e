// Method calls on instances held in variables: the method each call finds,
// whatever instance, class or entry the variable holds at that moment.
func shout(v){
    print("shout", v);
    return v;
}

func twice(v){
    return v * 2;
}

class Point(x, y){
    self.x = x;
    self.y = y;
    func sum(){
        return self.x + self.y;
    }
    func scaled(k = 10){
        return Point(self.x * k, self.y * k);
    }
    func area(){
        return self.x * self.y;
    }
    func plus(k){
        return self.x + self.y + k;
    }
    func __hidden(){
        return "hidden";
    }
    func peek(){
        return self.__hidden();
    }
    func countdown(n){
        if (n <= 0) return 0;
        return n + self.countdown(n - 1);
    }
}

class Square(side){
    self.side = side;
    func area(){
        return self.side * self.side;
    }
}

keeper = 0;

func swap_keeper(){
    global keeper;
    keeper = Point(100, 100);
    return 1;
}

func replace_area(p){
    holder = {};
    d = holder._restore(p._getptr());
    d["area"] = "gone";
    return 1;
}

main(){
    global keeper;
    p = Point(2, 3);
    print(p.sum(), p.scaled().sum(), p.scaled(2).area(), p.countdown(4), p.peek());

    // One call site, instances of two classes and an instance whose
    // methods are its own.
    shapes = [Point(1, 2), Square(3), Point(4, 5), _copy(Point(6, 7)), Square(2)];
    total = 0;
    for (i = 0; i < 3; i = i + 1){
        for (j = 0; j < shapes.size(); j = j + 1){
            s = shapes[j];
            total = total + s.area();
        }
    }
    print(total);

    // The method of one instance replaced in the middle of a loop.
    q = Point(3, 4);
    for (i = 0; i < 4; i = i + 1){
        if (i == 2) q.area = q.sum;
        print(i, q.area());
    }
    r = Point(1, 1);
    print(r.area());

    // A function value as a member: its argument is evaluated twice.
    q.sum = twice;
    print(q.sum(shout(7)));

    // The receiver is read before the arguments; the method is found after.
    keeper = Point(1, 2);
    print(keeper.plus(swap_keeper()), keeper.sum());
    t = Point(5, 6);
    print(t.area(replace_area(t)));
}
