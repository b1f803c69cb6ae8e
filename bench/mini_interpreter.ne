// A small interpreter: instructions split from a text, each dispatched by
// its name through a dict of function values.
func op_add(state, arg){
    state[0] = (state[0] + arg) % 1000003;
}
func op_mul(state, arg){
    state[0] = (state[0] * arg) % 1000003;
}
func op_sub(state, arg){
    state[0] = (state[0] - arg + 1000003) % 1000003;
}
func op_store(state, arg){
    state[1] = state[1] + state[0] % 10 + arg;
}

main(){
    table = {"add": op_add, "mul": op_mul, "sub": op_sub, "store": op_store};
    source = "add 7\nmul 3\nsub 2\nstore 0\nadd 11\nmul 5\nstore 1\nsub 4";
    lines = source.split("\n");
    names = [];
    arguments = [];
    for(i = 0; i < lines.size(); i = i + 1){
        parts = lines[i].split(" ");
        names.append(parts[0]);
        arguments.append(_int(parts[1]));
    }
    state = [1, 0];
    for(round = 0; round < 20000; round = round + 1){
        for(pc = 0; pc < names.size(); pc = pc + 1){
            run = table[names[pc]];
            run(state, arguments[pc]);
        }
    }
    print(state[0], state[1]);
}
