// Text codecs: URL escaping, Base64, MD5 and repeating-key XOR.
main(){
    escaped = _fun("url_escape", "a b-c/d.txt?x=1&y=é");
    print(escaped);
    print(_fun("url_unescape", escaped));
    print(_fun("url_unescape", "%41%4a+%7e"), _fun("url_escape", ""), _fun("url_unescape", ""));

    encoded = _fun("base64_encode", "Nerl script");
    print(encoded, _fun("base64_decode", encoded));
    print("[" + _fun("base64_decode", "Zm9v\nYmFy") + "]", "[" + _fun("base64_decode", "Z") + "]");

    print(_fun("md5", ""));
    print(_fun("md5", "The quick brown fox jumps over the lazy dog"));

    secret = _fun("encrypt", "attack at dawn", "key");
    print(_len(secret), secret == "attack at dawn", _fun("encrypt", secret, "key"));
    print(_fun("encrypt", "abc", " "), _fun("encrypt", "abc", ""));
    print(_fun("md5", "a", "b"), _fun("encrypt", "abc"));
}
