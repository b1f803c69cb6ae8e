// An invalid pattern ends the run with the library's message.
main(){
    print("before");
    print(_fun("regex_search", "abc", "("));
    print("not reached");
}
