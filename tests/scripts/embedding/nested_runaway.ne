// A text that runs itself without end ends the run with a report.
main(){
    print("before");
    code = "main(){ a = _getargv(); return _fun(\"run\", a[0], \"\", a[0]); }";
    print(_fun("run", code, "", code));
    print("not reached");
}
