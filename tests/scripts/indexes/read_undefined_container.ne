// Reading through a variable that was never set is reported at the
// variable, once per read, and the run ends there.
main(){
    total = 0;
    for (i = 0; i < 3; i = i + 1) {
        total = total + missing[i][0];
    }
    print(total);
}
