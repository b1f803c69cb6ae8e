// Private members: only self itself reaches names of "__" and one more
// byte, by reads, writes and calls; "__" alone and "_x" are public.
class Vault(){
    self.__key = 1;
    self.__ = 2;
    self._open = 3;
    func key(){
        return self.__key;
    }
    func set(k){
        self.__key = k;
        return self.__key;
    }
    func __hidden(){
        return "hidden";
    }
    func reveal(){
        return self.__hidden();
    }
    func through(other){
        return other.__key;
    }
}

main(){
    v = Vault();
    print(v.key(), v.set(5), v.key(), v.__, v._open, v.reveal());
    v.__ = 20;
    v._open = v._open + 30;
    a = v.__;
    b = v._open;
    print(a, b);
    self = v;
    key = self.__key;
    print(key);
    self.__key = 9;
    print(v.key());
    print(v.through(v));
}
