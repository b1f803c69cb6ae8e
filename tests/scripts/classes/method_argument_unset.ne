// A method call whose first argument has no value passes no arguments:
// the unset variable is reported where it is read, then the parameter
// found without a default.
class P(x){
    self.x = x;
    func plus(k, m){
        return self.x + k + m;
    }
}

main(){
    p = P(1);
    r = p.plus(2, 3);
    print(r);
    r = p.plus(missing, 3);
    print("after", r);
}
