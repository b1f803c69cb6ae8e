// A write three levels deep through a key that is not there.
main(){
    d = {"a": {"b": {}}};
    for (i = 0; i < 2; i = i + 1) {
        d["a"]["b"][i] = i;
    }
    print(d);
    d["a"]["x"]["y"] = 1;
}
