// One place reads members of instances of different classes: the member it
// names sits at another place among theirs, or is missing, while they hold
// as many members as the instance read before.
class A(){
    self.a = 1;
    self.b = 2;
}

class B(){
    self.b = 20;
    self.c = 30;
}

class C(){
    self.c = 300;
    self.d = 400;
}

func second(o){
    return o.b;
}

main(){
    print(second(A()), second(B()), second(A()), second(B()));
    print(second(C()));
}
