class Point(x, y){
    self.x = x;
    self.y = y;
    func sum(){
        return self.x + self.y;
    }
    func scaled(k){
        return Point(self.x * k, self.y * k);
    }
}

main(){
    points = [];
    for(i = 0; i < 200000; i = i + 1){
        points.append(Point(i, i + 1));
    }
    print(points.size(), points[199999].sum());
}
