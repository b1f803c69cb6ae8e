// A copy of a local that was never set into one that holds a plain number
// is reported at the read, and the number is not kept.
main(){
    n = 1;
    n = missing;
    print("after", n);
}
