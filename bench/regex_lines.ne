// Log lines matched with groups, searched, searched for every number and
// rewritten, each call with its pattern given as text.
main(){
    matched = 0;
    hosts = 0;
    numbers = 0;
    length = 0;
    for(i = 0; i < 12000; i = i + 1){
        line = "host" + i % 97 + " GET /page/" + i + " status " + (200 + i % 3) + " took " + i % 1000 + "ms";
        groups = _fun("regex_match", line, "host([0-9]+) GET (/[a-z]+/[0-9]+) status ([0-9]+) took ([0-9]+)ms");
        if(groups != null && groups[3] == "201")
            matched = matched + 1;
        found = _fun("regex_search", line, "host[0-9]+");
        if(found != null)
            hosts = hosts + found[0].size();
        all = _fun("regex_searchall", line, "[0-9]+");
        numbers = numbers + all.size();
        length = length + _fun("regex_replace", line, "([0-9]+)ms", "$1 ms").size();
    }
    print(matched, hosts, numbers, length);
}
