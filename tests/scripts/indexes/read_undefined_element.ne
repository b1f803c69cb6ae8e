// An element outside the array reads as nothing, and adding to it is
// reported at the operator.
main(){
    a = [1, 2, 3];
    total = 0;
    for (i = 0; i < 5; i = i + 1) {
        total = total + a[i];
        print(total);
    }
}
