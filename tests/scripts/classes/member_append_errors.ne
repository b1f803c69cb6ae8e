// A member appended a piece that is neither text nor a number is reported
// at its operator.
class Page(){
    self.content = "c";
    func add(v){
        self.content = self.content + _str(v) + v;
    }
}

main(){
    p = Page();
    p.add(1);
    print(p.content);
    p.add({});
    print("after", p.content);
}
