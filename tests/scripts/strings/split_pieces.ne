// Texts cut into pieces and changed: one-byte and longer separators, empty
// pieces at either end, UTF-8 bytes passing through.
main(){
    print("a,b,,c,".split(","), ",".split(","), "".split(","), "abc".split(","));
    print("one--two----three".split("--"), "x--".split("--"), "--".split("--"), "a-b".split("--"));
    print("α,β,γ".split(","), "日本語".split("本"), "naïve café".split(" "));
    lines = "1,2,x\n3,4,y\n\n".split("\n");
    print(lines.size(), lines[0].split(","), lines[2].split(","), lines[3]);
    print("[" + "  ".trim() + "][" + " \t é \r\n".trim() + "][" + "\tx ".ltrim() + "][" + " x\t".rtrim() + "]");
    print("MiXeD 123 é É z{".lower(), "MiXeD 123 é É a`".upper(), "".upper().size(), "@[`{".lower(), "@[`{".upper());
    word = "héllo wörld";
    print(word.substr(1, 2), word.substr(7), word.find("ö"), word.rfind("l"), word.substr(12).size());
}
