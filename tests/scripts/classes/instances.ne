// Class instances: members, methods, sharing and the two library methods.
class Point(x, y){
    self.x = x;
    self.y = y;
    func len(){
        return self.x + self.y;
    }
    func __secret(){
        return "hidden";
    }
    func reveal(){
        return self.__secret();
    }
}

main(){
    p = Point(1, 2);
    print(p.len(), p.x, p.reveal());
    q = p;
    q.x = 9;
    print(p.x, p.len());
    ptr = p._getptr();
    other = Point(0, 0);
    same = other._restore(ptr);
    print(same.x, _type(same), _type(ptr));
    m = p.len;
    print(m(p));
    c = _copy(p);
    c.x = 100;
    print(p.x, c.x, _type(c));
}
