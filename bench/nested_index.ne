// Containers inside containers, read and written through two index levels.
main(){
    grid = [];
    for(r = 0; r < 100; r = r + 1){
        row = [];
        for(c = 0; c < 100; c = c + 1){
            row.append(r + c);
        }
        grid.append(row);
    }
    rows = {"a": [0, 0, 0, 0], "b": [0, 0, 0, 0]};
    for(pass = 0; pass < 30; pass = pass + 1){
        for(r = 1; r < 100; r = r + 1){
            for(c = 0; c < 100; c = c + 1){
                grid[r][c] = (grid[r - 1][c] + grid[r][c]) % 1000;
            }
            rows["a"][r % 4] = rows["a"][r % 4] + grid[r][r];
        }
    }
    sum = 0;
    for(r = 0; r < 100; r = r + 1){
        sum = sum + grid[r][99 - r];
    }
    print(sum, rows["a"][0] + rows["a"][1] + rows["a"][2] + rows["a"][3]);
}
