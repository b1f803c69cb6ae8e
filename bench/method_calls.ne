class Counter(start){
    self.value = start;
    func add(n){
        self.value = self.value + n;
        return self.value;
    }
}

main(){
    counter = Counter(0);
    for(i = 0; i < 900000; i = i + 1){
        counter.add(i % 3);
    }
    print(counter.value);
}
