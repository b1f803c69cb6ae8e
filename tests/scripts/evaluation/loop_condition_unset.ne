// A loop whose condition reads a local that was never set is reported at
// that read, and its body never runs.
main(){
    k = 0;
    while(gone < 3){
        k++;
    }
    print("after", k);
}
