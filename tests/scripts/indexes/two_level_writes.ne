// Numbers written through two indexes of a local inside loops: rows that
// are arrays, dicts or texts, elements of every kind replaced, positions
// outside or no INT, indexes computed, and aliases that see each change.
func twice(x){
    return x * 2;
}

main(){
    grid = [[0, 0, 0], [0, 0, 0], [0, 0, 0]];
    halves = [[0.5, 1], [2, 3]];
    alias = grid[1];
    for(r = 0; r < 3; r = r + 1){
        for(c = 0; c < 3; c = c + 1){
            grid[r][c] = r * 3 + c;
        }
    }
    for(r = 1; r < 3; r = r + 1){
        for(c = 0; c < 3; c = c + 1){
            grid[r][c] = (grid[r - 1][c] + grid[r][c]) % 5;
            grid[r - 1][2 - c] = grid[r][c] * 3;
            halves[r - 1][c % 2] = grid[r][c] * 0.5;
        }
    }
    print(grid, alias, halves);
    mixed = [["t", [1], 2.5, {"k": 1}, null, 3, twice], {"k": "v", 1: [2]}, "abc", [0]];
    keys = [0, 1, 2, 3, 4, 5, 6, 7, -1, 1.0, "k"];
    for(r = 0; r < 4; r = r + 1){
        for(i = 0; i < keys.size(); i = i + 1){
            k = keys[i];
            mixed[r][k] = i;
            mixed[r][i + 1] = i * 1.5;
        }
    }
    print(mixed);
    rows = {"a": [0, 0], "b": {}};
    for(i = 0; i < 4; i = i + 1){
        rows["a"][i % 2] = rows["a"][i % 2] + i;
        rows["b"]["n" + i] = i;
        rows["b"][i] = rows["a"][0];
    }
    print(rows);
    nest = [[[0, 0]], [[1]]];
    sub = nest[0];
    for(i = 0; i < 2; i = i + 1){
        sub[0][i] = 9;
        cell = nest[1];
        cell[0][0] = i;
    }
    print(nest, sub, cell);
}
