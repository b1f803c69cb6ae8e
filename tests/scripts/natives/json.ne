// JSON import: a document becomes statements that rebuild it in root.
main(){
    doc = "{\"name\": \"Nerl\", \"tags\": [\"small\", \"dynamic\"], \"version\": 1.5,
            \"count\": 3, \"big\": 4294967295, \"ok\": true, \"none\": null,
            // comments are dropped
            \"Z\": {\"q\\u0022\": \"line\\nbreak\"}}";
    print(_fun("json_parse", doc));
    print(_fun("json_parse", "2.0"), _fun("json_parse", "[]"));
    printf("%s", _fun("json_parse", "[1,"));
    print(_fun("json_parse", "1", "2"));
    // Reals in exponent form run back through _float.
    code = _fun("json_parse", "[1e21, -2.5e-7, 1e300]");
    print(code);
    back = _fun("run", "main(){\n" + code + "\nreturn root;\n}", "");
    print(back[0] == _float("1e21"), back[1] * 10000000, back[2] / _float("1e299"));
}
