// Binary trees of instances built and walked recursively.
class Node(left, right){
    self.left = left;
    self.right = right;
    func check(){
        if(self.left){
            l = self.left;
            r = self.right;
            return 1 + l.check() + r.check();
        }
        return 1;
    }
}

func make(depth){
    if(depth == 0){
        return Node(0, 0);
    }
    return Node(make(depth - 1), make(depth - 1));
}

main(){
    total = 0;
    for(round = 0; round < 20; round = round + 1){
        tree = make(12);
        total = total + tree.check();
    }
    print(total);
}
