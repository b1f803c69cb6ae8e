// append on an array variable, with operands of every kind: the element
// is stored as the array library stores it, seen through every copy.
func Next(n){
    return n + 1;
}

main(){
    a = [];
    b = a;
    i = 3;
    word = "w";
    a.append(1);
    a.append(i);
    a.append(i * 2);
    a.append(word + "x");
    a.append(a[0]);
    a.append(1.5);
    a.append(Next(i));
    a.append([i]);
    a.append(null);
    result = b.append(word);
    print(a, b.size(), result);
    a[7].append(4);
    print(a[7], a.size());
    grid = [[1], [2]];
    grid[0].append(9);
    row = grid[1];
    row.append(8);
    print(grid);
    s = "text";
    s.append("y");
}
