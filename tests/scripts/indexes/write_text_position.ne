// A text position where an array position belongs, in a write inside a
// function's loop: reported for the root variable at the assignment.
func fill(list) {
    for (i = 0; i < 3; i = i + 1) {
        list[i] = i;
    }
    print(list);
    list["x"] = 1;
    print("not reached");
}

main(){
    fill([0, 0, 0]);
}
