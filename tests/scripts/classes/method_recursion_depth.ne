// A method recursing without end through arguments without effects is
// reported once, at the call that goes too deep.
class Walker(step){
    self.step = step;
    func down(n){
        return self.down(n + self.step) + 1;
    }
}

main(){
    w = Walker(1);
    print("start");
    print(w.down(0));
    print("after");
}
