// A number written through two indexes of an unset local, inside loops:
// reported for the local, then at the assignment.
main(){
    grid = [[1, 2], [3, 4]];
    for(r = 0; r < 2; r = r + 1){
        for(c = 0; c < 2; c = c + 1){
            g[r][c] = grid[r][c] * 2;
        }
    }
    print(g);
}
