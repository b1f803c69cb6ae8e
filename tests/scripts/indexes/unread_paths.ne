// Elements used up where they are read: operands beside calls, conditions,
// pieces of texts and arguments; then the same elements where a write
// follows their path (a compound assignment's target).
func id(v){
    return v;
}

main(){
    words = ["alpha", "beta", "gamma"];
    grid = [["a", "b"], ["c", "d"]];
    line = "";
    for(i = 0; i < 3; i++){
        line = line + words[i] + id("-");
        if(words[i]){
            line = line + "+";
        }
        line = line + (id(words[i]) == words[i]);
    }
    print(line);
    for(r = 0; r < 2; r++){
        print(grid[r][0] + grid[r][1], id(grid[r][1]) + grid[r][0], id(grid[r]));
        grid[r][1] += "!";
        grid[r][0] += grid[r][1];
    }
    print(grid);
    k = 0;
    while(grid[k][0] != "cd!"){
        k++;
    }
    print(k, words[0] < words[1], words[2] > grid[1][1]);
}
