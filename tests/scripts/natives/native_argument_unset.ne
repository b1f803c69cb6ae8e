// A native call whose argument is unset still calls the function, with
// UNDEFINED for it.
main(){
    s = _fun("set_create");
    print(_fun("set_insert", s, missing), _fun("set_size", s));
    missing = 1;
}
