class Point(x, y){
    self.x = x;
    self.y = y;
    func sum(){
        return self.x + self.y;
    }
}

class Factory(){
    self.made = 0;
    func make(i){
        self.made = self.made + 1;
        return Point(i, i % 10);
    }
}

main(){
    factory = Factory();
    total = 0;
    for(i = 0; i < 300000; i = i + 1){
        p = factory.make(i);
        p.x = p.x + p.y;
        total = (total + p.sum()) % 1000003;
    }
    print(total, factory.made);
}
