// Elements read by index inside loops and functions: arrays, dicts, texts,
// nested containers, keys of every kind, positions outside, and elements
// that are functions or containers themselves.
func twice(x){
    return x * 2;
}

func sum_of(values){
    total = 0;
    for(i = 0; i < values.size(); i = i + 1){
        total = total + values[i];
    }
    return total;
}

func cell(grid, r, c){
    return grid[r][c];
}

main(){
    a = [1, 2.5, "t", [4, 5], {"k": 6}, null];
    for(i = -1; i < 7; i = i + 1){
        print(i, a[i], _type(a[i]));
    }
    print(a[1.0], a["0"], a[3][1], a[4]["k"], a[3][2], a[4]["none"], a[0][0]);
    s = "héllo";
    for(i = 0; i < 3; i = i + 1){
        print(s[i] + "|", _type(s[i]));
    }
    print(s[5 + 1], s[-1], s["x"]);
    d = {1: "int", 1.0: "float", "1": "text", null: "null"};
    keys = [1, 1.0, "1", null, 2, "2"];
    for(i = 0; i < keys.size(); i = i + 1){
        print(keys[i], d[keys[i]]);
    }
    grid = [];
    grid.create2d(3, 4, 0);
    for(r = 0; r < 3; r = r + 1){
        for(c = 0; c < 4; c = c + 1){
            grid[r][c] = r * 10 + c;
        }
    }
    total = 0;
    for(r = 0; r < 3; r = r + 1){
        for(c = 0; c < 4; c = c + 1){
            total = total + grid[r][c] * grid[r][3 - c];
        }
    }
    print(total, cell(grid, 2, 3), cell(grid, 3, 0), grid[1][-1], sum_of(grid[2]), sum_of([1.5, 2, 3]));
    fs = [twice, sum_of];
    table = {"f": twice};
    arguments = [4, [7, 8]];
    for(i = 0; i < 2; i = i + 1){
        first = fs[i];
        print(_type(first), first(arguments[i]));
    }
    called = table["f"];
    print(called(5), _type(table["f"]), _type(fs));
    big = 9223372036854775807;
    limits = [big];
    print(limits[0] + 1, limits[0] * 2);
    f = [0.5, 1.5];
    sumf = 0;
    for(i = 0; i < 2; i = i + 1){
        sumf = sumf + f[i] * 2;
    }
    print(sumf, f[0] + f[1], f[0] - 1 < 0);
}
