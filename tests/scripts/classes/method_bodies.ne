// Method bodies: a method without a return gives NULL; a return in a
// branch or at the end gives its value, a parameter's or a member's; a
// break outside any loop is reported at itself and gives NULL.
class Counter(start){
    self.count = start;
    func bump(by){
        self.count = self.count + by;
    }
    func sign(n){
        if(n < 0)
            return -1;
        if(n == 0)
            return 0;
        return 1;
    }
    func echo(v){
        return v;
    }
    func current(){
        return self.count;
    }
    func stray(){
        x = 1;
        break;
        return x;
    }
}

main(){
    c = Counter(2);
    print(c.bump(3), c.current());
    print(c.sign(-5), c.sign(0), c.sign(7), c.echo(2.5), c.echo("t"), c.echo([1]));
    r = c.bump(1);
    print(r, c.current());
    print(c.stray());
    print("after");
}
