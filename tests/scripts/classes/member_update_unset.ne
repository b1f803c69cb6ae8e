// A member set from itself before it was ever given a value: through
// self, then from outside.
class Late(){
    self.n = 1;
    func early(){
        self.u = self.u + 1;
        return self.u;
    }
}

main(){
    a = Late();
    a.n = a.n + 1;
    print(a.n);
    a.early();
    print("not reached");
}
