// Elements read through two indexes of a local inside loops, the indexes
// locals, numbers computed, texts and texts joined with a number: rows that
// are arrays, dicts, texts or numbers, positions outside or no INT, and rows
// replaced between reads.
main(){
    grid = [[1, 2, 3], [4, 5, 6], [7, 8, 9]];
    total = 0;
    for(r = 1; r < 3; r = r + 1){
        for(c = 0; c < 3; c = c + 1){
            total = total + grid[r - 1][c] * grid[r][c] + grid[r][2 - c];
        }
    }
    print(total);
    mixed = [[1, 2.5], {"k": 3, 0: 4}, "xy", 5, [[6]], [1.5, "t"], null];
    keys = [0, 1, -1, 2, 1.0, "k", "0"];
    for(r = 0; r < 8; r = r + 1){
        for(i = 0; i < keys.size(); i = i + 1){
            k = keys[i];
            print(r, k, mixed[r][k], _type(mixed[r][k]), mixed[r - 1][1], mixed[r]["k"]);
        }
    }
    rows = {"row0": [1, 2], "row1": [3.5, 4], "a": [10, 20]};
    sum = 0;
    for(r = 0; r < 3; r = r + 1){
        for(c = 0; c < 2; c = c + 1){
            sum = sum + rows["a"][c] + rows["row" + (r % 2)][c];
            name = "row";
            print(rows[name + r][c], rows["row" + r][c]);
        }
    }
    print(sum);
    changing = [[1, 2], [3, 4]];
    seen = 0;
    for(i = 0; i < 6; i = i + 1){
        if (i == 2) { changing[1] = "ab"; }
        if (i == 3) { changing[1] = {0: 30, 1: 40}; }
        if (i == 4) { changing[1] = 8; }
        if (i == 5) { changing = [[5, 6], [7.5, 8]]; }
        print(i, changing[1][i % 2], changing[i % 2][1]);
        if (_type(changing[1][0]) == "INT") { seen = seen + changing[1][0] * changing[0][1]; }
    }
    print(seen);
}
