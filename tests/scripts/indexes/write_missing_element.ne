// A write through an array position outside the array, two levels deep.
main(){
    grid = [[1, 2], [3]];
    for (r = 0; r < 3; r = r + 1) {
        grid[r][0] = r;
        print(grid);
    }
}
