// String methods: results are new texts, the receiver never changes.
main(){
    s = "hello";
    print(s.size(), s.substr(1, 3), s.substr(3, 100), "[" + s.substr(5) + "]");
    print(s.substr(-1), s.substr("1"), s);
    b = "banana";
    print(b.find("an"), b.find("an", 2), b.rfind("an"), b.find("x"), b.find(7));
    dash = "a-b-c";
    triple = "aaa";
    abc = "abc";
    print(dash.replace("-", "+"), triple.replace("a", "aa"), abc.replace(1, 1, "XY"), abc.replace("", "z"));
    csv = "a,b,,c";
    parts = csv.split(",");
    print(parts, parts.size(), abc.split(","), abc.split(""));
    word = "abcdef";
    print(abc.insert(3, "d"), abc.insert("x", "d"), word.erase(1, 2), word.erase(2, -1));
    padded = "  two words  ";
    blank = " \t\r\n";
    print("[" + padded.trim() + "]", "[" + padded.ltrim() + "]", "[" + padded.rtrim() + "]", "[" + blank.trim() + "]");
    mixed = "AbC1";
    print(mixed.lower(), mixed.upper(), abc.upper().lower());
    accent = "héllo";
    print(accent.size(), accent.upper());
    print(s[1], s + 1, 2.5 + s);
}
