// A runaway nested run on a script thread ends that thread with a report;
// main goes on.
func runaway(code){
    print(_fun("run", code, "", code));
    print("not reached");
}
main(){
    code = "main(){ a = _getargv(); return _fun(\"run\", a[0], \"\", a[0]); }";
    _createthread(runaway, code);
    print("main goes on");
}
