def op_add(state, arg):
    state[0] = (state[0] + arg) % 1000003


def op_mul(state, arg):
    state[0] = (state[0] * arg) % 1000003


def op_sub(state, arg):
    state[0] = (state[0] - arg + 1000003) % 1000003


def op_store(state, arg):
    state[1] = state[1] + state[0] % 10 + arg


def main():
    table = {"add": op_add, "mul": op_mul, "sub": op_sub, "store": op_store}
    source = "add 7\nmul 3\nsub 2\nstore 0\nadd 11\nmul 5\nstore 1\nsub 4"
    lines = source.split("\n")
    names = []
    arguments = []
    for line in lines:
        parts = line.split(" ")
        names.append(parts[0])
        arguments.append(int(parts[1]))
    state = [1, 0]
    for _ in range(20000):
        pc = 0
        while pc < len(names):
            run = table[names[pc]]
            run(state, arguments[pc])
            pc = pc + 1
    print(state[0], state[1])


main()
