// Writes through one and more indexes, inside loops: dicts grow, arrays
// change in place, texts get single bytes, and every value that shares a
// container sees the change.
func fill(d, count){
    for(i = 0; i < count; i = i + 1){
        d[i * 3] = i;
    }
}

func set_cell(grid, r, c, value){
    grid[r][c] = value;
}

main(){
    d = {};
    alias = d;
    fill(d, 12);
    print(d.size(), alias[33], alias[34], d);
    for(i = 0; i < 12; i = i + 1){
        d[i * 3] = d[i * 3] + 100;
    }
    print(alias[0], alias[33]);
    mixed = {};
    for(i = 0; i < 3; i = i + 1){
        mixed[i] = "int";
        mixed[i + 0.0] = "float";
        mixed["" + i] = "text";
    }
    print(mixed.size(), mixed);
    a = [0, 0, 0];
    b = a;
    for(i = -1; i < 5; i = i + 1){
        a[i] = i * i;
    }
    print(a, b);
    grid = [[0, 0], [0, 0]];
    rows = grid;
    row = grid[1];
    for(r = 0; r < 2; r = r + 1){
        for(c = 0; c < 3; c = c + 1){
            grid[r][c] = r + c + 1;
        }
    }
    set_cell(grid, 0, 0, "x");
    print(grid, rows, row);
    tree = {"a": {"b": {}}, "list": [[], [1]]};
    for(i = 0; i < 3; i = i + 1){
        tree["a"]["b"][i] = i * 1.5;
        tree["list"][1][0] = tree["list"][1][0] + i;
    }
    tree["a"]["new"] = [1];
    tree["a"]["new"][0] = 2;
    print(tree);
    s = "abc";
    for(i = 0; i < 4; i = i + 1){
        s[i] = "z";
    }
    s[0] = "xy";
    s[1] = 7;
    print(s);
    words = ["abc", "def"];
    words[1][0] = "D";
    print(words);
    changed = {"k": [1, 2]};
    keep = changed["k"];
    changed["k"] = "replaced";
    keep[0] = 5;
    print(changed, keep);
}
