// Running script text and page templates.
main(){
    print(_fun("run", "main(){ return 6 * 7; }", ""));
    print(_fun("run", "main(){ a = _getargv(); return a[0] + a[1]; }", "", "left-", "right"));
    print(_fun("run", "main(){ }", ""));

    data = {"title": "Fruit", "items": ["apple", "pear"]};
    page = _fun("run_tag", "<h1><?nerl response.write(args[\"title\"]); ?></h1>", "", data);
    print(page);
    print(data["html"]);

    list = _fun("runfile_tag", _fun("curdir") + "pages_part.html", "", data);
    print(list);
    print(_len(data["html"]));

    print(_fun("run_tag", "no dict", ""));
    print(_fun("run_tag", "", "", data));
    print(_fun("runfile_tag", _fun("curdir") + "no_such_page.html", "", data));
}
