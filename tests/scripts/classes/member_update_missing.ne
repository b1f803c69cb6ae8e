// A member set from itself outside its instance's methods when the
// instance has no such member.
class Late(){
    self.n = 1;
}

main(){
    a = Late();
    a.n = a.n + 1;
    print(a.n);
    a.m = a.m + 1;
    print("not reached");
}
