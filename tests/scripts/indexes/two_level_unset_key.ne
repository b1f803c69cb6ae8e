// A second index that is an unset local, in a read inside a loop: reported
// for the local, then at the operator.
main(){
    grid = [[1, 2], [3, 4]];
    total = 0;
    for(r = 1; r >= 0; r = r - 1){
        total = total + grid[r][1];
        print(total);
        total = total + grid[r][k];
        print("not reached");
    }
}
