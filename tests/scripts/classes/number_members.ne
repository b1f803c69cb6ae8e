// Numbers read from members into locals and written into members from
// locals, over what the places held before: numbers, text, an instance,
// a method shown from the class, and the receiver itself; a member never
// set is reported where it is read.
class P(x, y){
    self.x = x;
    self.y = y;
    func sum(){
        return self.x + self.y;
    }
}

class Node(n, next){
    self.n = n;
    self.next = next;
}

main(){
    p = P(1, 2.5);
    t = "text";
    t = p.x;
    u = p.y;
    print(t, u, _type(t), _type(u));
    f = 0.25;
    p.x = f;
    i = 7;
    p.y = i;
    print(p.x, p.y, p.sum());
    t = p;
    t = t.x;
    print(t, _type(t));
    q = P(3, 4);
    q = q.y;
    print(q);
    n = Node(5, Node(6, 0));
    n = n.next;
    print(n.n);
    k = 9;
    p.sum = k;
    print(p.sum, p.x);
    missing = p.w;
    print(missing);
}
