// Functions and instances returned from a nested run stay callable.
main(){
    f = _fun("run", "func g(){ return 7; } main(){ return g; }", "");
    print(f());
    b = _fun("run", "class Box(v) { self.value = v; func get() { return self.value + 1; } } main(){ return Box(5); }", "");
    print(b.get());
}
