// Method calls with arguments that have effects: the receiver is read
// before them and the method found after them, in its frame made once
// they are all evaluated, whichever instance or method they leave.
class Point(x, y){
    self.x = x;
    self.y = y;
    func sum(k){
        return self.x + self.y + k;
    }
    func area(k){
        return self.x * self.y + k;
    }
    func both(a, b, c, d){
        return a + b + c + d + self.x;
    }
}

keeper = 0;

func swap_keeper(){
    global keeper;
    keeper = Point(100, 100);
    return 1;
}

func redefine(p){
    p.area = p.sum;
    return 1000;
}

func count(n){
    print("count", n);
    return n;
}

main(){
    global keeper;
    keeper = Point(1, 2);
    r = keeper.sum(swap_keeper());
    s = keeper.sum(0);
    print(r, s);
    q = Point(3, 4);
    r = q.area(count(1));
    s = q.area(redefine(q));
    t = q.area(count(2));
    print(r, s, t);
    r = q.both(count(1), 2, count(3), q.x);
    s = q.both(q.x, count(5), q.sum(count(6)), 0);
    print(r, s);
    for(i = 0; i < 3; i++){
        r = keeper.sum(count(i)) + q.both(i, count(i), i, i);
        print(r);
    }
    r = q.sum(count(missing));
    print("after", r);
}
