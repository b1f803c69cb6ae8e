// One call site of a method no text, array or dict library has meets an
// instance, an instance of another class and at last a text, which
// reports the name through its library.
class P(){
    func describe(){
        return "a P";
    }
}

class Q(){
    func describe(){
        return "a Q";
    }
}

main(){
    items = [P(), Q(), P(), "text"];
    for(i = 0; i < items.size(); i++){
        x = items[i];
        print(x.describe());
    }
}
