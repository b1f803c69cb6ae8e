class Tally(start){
    self.total = start;
    self.calls = 0;
    func add(n){
        self.total = self.total + n;
        self.calls = self.calls + 1;
        return self.total;
    }
}

main(){
    tally = Tally(0);
    text = "";
    for(i = 0; i < 2000000; i = i + 1){
        tally.add(i % 7);
        if(i % 100 == 0)
            text = text + "ab";
    }
    print(tally.total, tally.calls, text.size());
}
