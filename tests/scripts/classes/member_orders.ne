// One member read and write at one place of the script meet
// instances that hold their members in other orders and in other numbers:
// a member where the last instance had another, a name of the same length,
// members added out of their key order, and one past many others.
class XY(){
    self.x = 1;
    self.y = 2;
}

class YX(){
    self.y = 20;
    self.x = 10;
}

class Near(){
    self.xx = 100;
    self.x = 200;
    self.yx = 300;
    self.y = 400;
}

class Many(){
    self.a = "a";
    self.b = "b";
    self.c = "c";
    self.d = "d";
    self.e = "e";
    self.f = "f";
    self.g = "g";
    self.h = "h";
    self.i = "i";
    self.x = "far x";
    self.y = "far y";
}

class Late(){
    self.z = "z";
    func add(){
        self.y = "late y";
        self.x = "late x";
    }
}

func read(p){
    return p.x;
}

main(){
    late = Late();
    late.add();
    items = [XY(), YX(), Near(), Many(), late, XY(), Many(), YX()];
    for(i = 0; i < items.size(); i++){
        p = items[i];
        print(read(p), p.y);
        p.x = p.x + p.x;
        print(p.x);
    }
}
