// A row before the first, read through a position computed inside a loop,
// reads as nothing: multiplying it is reported at the operator.
main(){
    grid = [[1, 2], [3, 4]];
    total = 0;
    for(r = 1; r >= 0; r = r - 1){
        total = total + grid[r - 1][1] * grid[r][0];
        print(total);
    }
}
