// A sum that is neither numbers nor a text with a number or a text is
// reported at its + sign, whichever side holds what.
func pair(){
    return [1, 2];
}

main(){
    s = "ab";
    print(s + 1);
    t = s + pair();
    print(t);
}
