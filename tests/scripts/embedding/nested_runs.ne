// A text run by run that runs itself one level shallower, and a page that
// includes itself as a sub-page, nest as deep as they are asked to.
main(){
    code = "main(){ a = _getargv(); n = a[0]; if (n == 0) return 0; return 1 + _fun(\"run\", a[1], \"\", n - 1, a[1]); }";
    print(_fun("run", code, "", 7, code));
    print(_fun("run", code, "", 8, code));
    print(_fun("run", code, "", 100, code));

    page = "[<?nerl if (args[\"n\"] > 0) { args[\"n\"] = args[\"n\"] - 1; response.write(_fun(\"run_tag\", args[\"page\"], \"\", args)); } ?>]";
    print(_fun("run_tag", page, "", {"n": 9, "page": page}));
    deep = _fun("run_tag", page, "", {"n": 100, "page": page});
    print(deep.size(), deep.substr(99, 4));
}
