// Method calls on an element of an array or dict variable: texts, arrays
// and dicts are served by their libraries, and changes reach the shared
// storage; anything else is left to the general member call.
class Box(v){
    self.v = v;
    func get(){
        return self.v;
    }
}

main(){
    words = [" Alpha ", "beta", ["x"], {"k": 1}, 7, Box(5)];
    byName = {"one": "Uno", 2: [3, 1, 2], "box": Box(9)};
    i = 1;
    key = "one";
    print(words[0].trim().upper(), words[i].size(), words[i].find("t"));
    words[2].append("y");
    print(words[2], words[2].size(), words[3].size());
    print(byName[key].lower(), byName[2].size(), byName["one"].substr(0, 2));
    byName[2].sort();
    print(byName[2]);
    print(words[5].get(), byName["box"].get(), words[-1 + 6].get());
    copy = words[1];
    copy = copy + "!";
    print(words[1], copy);
    print(words[4].size());
}
