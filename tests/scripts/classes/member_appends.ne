// A member grown by self.name = self.name + ... and +=: a piece that
// changes the member or grows it sees the text as the operators would, a
// value holding the member's text keeps its own, and a member holding a
// number adds as numbers do.
class Page(){
    self.content = "";
    self.count = 0;
    func add(s){
        self.content = self.content + s;
        return self.content;
    }
    func addTwice(s){
        self.content = self.content + self.reset(s) + self.content;
    }
    func reset(s){
        self.content = "R";
        return s;
    }
    func grow(s){
        self.content += s;
        return "g";
    }
    func nested(s){
        self.content = self.content + self.grow(s) + "!";
    }
}

main(){
    p = Page();
    p.add("a");
    keep = p.content;
    p.add(sprintf("%d", 5));
    print(keep, p.content);
    p.addTwice("x");
    print(p.content);
    p.nested("y");
    print(p.content);
    p.content = 3;
    p.add(4);
    print(p.content);
    q = Page();
    for(i = 0; i < 5; i++){
        q.content = q.content + _str(i) + ",";
    }
    print(q.content);
    q.count = q.count + _str(1);
    print(q.count);
}
