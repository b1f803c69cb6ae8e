// A piece that is neither text nor a number, appended to an element or a
// member, is reported at its operator; the pieces after it are not
// evaluated, and the statements after it do not run.
func loud(v){
    print("loud", v);
    return v;
}
class Page(){
    self.content = "c";
    func add(v){
        self.content = self.content + loud("b") + loud(v) + loud("d");
    }
}

main(){
    d = {"k": "a"};
    d["k"] = d["k"] + loud("b");
    print(d["k"]);
    p = Page();
    p.add([1]);
    print("after", p.content);
}
