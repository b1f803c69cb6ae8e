// Text grown through members and elements: through self in a method (by =
// and +=), a member of a member, an element of an array, of a nested array,
// of a dict and of a global array. Another value holding the text keeps its
// own, a piece that changes or grows the place sees the text as the
// operators would, and a place holding a number adds as numbers do.
g = ["G"];
class Inner(){
    self.text = "i";
}
class Page(){
    self.content = "";
    self.inner = Inner();
    func add(s){
        self.content = self.content + s;
    }
    func addTo(s){
        self.content += s;
    }
    func addInner(s){
        self.inner.text = self.inner.text + s + "|";
    }
}
func reset(d, v){
    d["k"] = "R";
    return v;
}
func grow(d, v){
    d["k"] += v;
    return "g";
}
func growGlobal(){
    global g;
    g[0] = g[0] + "h";
    g[0] += "i";
    return g[0];
}

main(){
    p = Page();
    for(i = 0; i < 3; i++){
        p.add(i);
        p.addTo("-");
        p.addInner(i * 2);
    }
    keep = p.content;
    p.add("!");
    print(keep, p.content, p.inner.text);
    a = ["a", ["b"]];
    d = {"k": "v"};
    for(i = 0; i < 3; i++){
        a[0] = a[0] + i;
        a[0] += ",";
        a[1][0] = a[1][0] + 1.5;
        d["k"] = d["k"] + i + ";";
    }
    held = a[0];
    a[0] += "?";
    print(held, a[0], a[1][0], d["k"]);
    d["k"] = d["k"] + reset(d, "x");
    print(d["k"]);
    d["k"] = d["k"] + grow(d, "y") + "!";
    print(d["k"]);
    print(growGlobal(), g[0]);
    d["n"] = 1;
    d["n"] = d["n"] + 2;
    a[0] = 4;
    a[0] += 0.5;
    print(d["n"], a[0]);
    d["n"] = d["n"] + "t";
    print(d["n"]);
}
