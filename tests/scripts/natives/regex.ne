// Regular expressions: match, search, search all and replace.
main(){
    print(_fun("regex_match", "ab12", "([a-z]+)([0-9]+)"), _fun("regex_match", "ab12", "[a-z]+"));
    print(_fun("regex_search", "x-42-y", "[0-9]+"), _fun("regex_searchall", "x1y22z333", "[0-9]+"));
    print(_fun("regex_searchall", "baa", "a*"), _fun("regex_searchall", "aaa", "^a"));
    print(_fun("regex_replace", "2024-05", "(\\d+)-(\\d+)", "$2/$1"), _fun("regex_replace", "a.b.c", "\\.", "$$"));
    print(_fun("regex_match", "ABC", "abc", "icase"), _fun("regex_match", "Ab", "\\(a\\)b", "icase|basic"));
    print(_fun("regex_match", "a"), _fun("regex_nothing", "a", "a"));
}
