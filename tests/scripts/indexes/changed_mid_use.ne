// A container replaced or changed while a statement that reads or writes
// it is under way: the write goes where the variable leads once the value
// is made, reads see the container as it is at each step.
g = [1, 2, 3];
table = {"k": 1};

func replace_g() {
    global g;
    g = [7, 8, 9];
    return 5;
}

func drop_key() {
    global table;
    table.erase("k");
    return 2;
}

func grow(list) {
    list.append(list.size());
    return 1;
}

main(){
    old = g;
    g[0] = replace_g();
    print(old, g);
    table["k"] = table["k"] + drop_key();
    print(table);
    a = [10, 20];
    seen = 0;
    for (i = 0; i < a.size(); i = i + 1) {
        seen = seen + a[i];
        if (a.size() < 5)
            a.append(a[i] + 1);
    }
    print(seen, a);
    b = [1];
    b[0] = b[0] + grow(b);
    print(b);
    d = {};
    for (i = 0; i < 20; i = i + 1) {
        d[i] = i;
    }
    kept = 0;
    for (i = 0; i < 20; i = i + 1) {
        if (d.find(i) != null)
            kept = kept + d[i];
        d.erase(i * 2 + 1);
    }
    print(kept, d.size());
    m = [[1, 2], [3, 4]];
    inner = m[0];
    m[0] = [5, 6];
    m[0][1] = m[0][1] + inner[1];
    inner[0] = 0;
    print(m, inner);
}
