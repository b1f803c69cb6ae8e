// Writes 30 KB under a file-size limit of 10000 bytes: the writes past the
// limit fail and the run goes on.
main(){
    path = _fun("getenv", "NERL_TEST_WORK") + "/file_size_limit.data";
    f = _fun("fopen", path, "wb");
    block = "";
    for (i = 0; i < 1000; i++) block = block + "0123456789";
    print(_fun("fwrite", f, block), _fun("fwrite", f, block), _fun("fwrite", f, block));
    _fun("fclose", f);
    _fun("fremove", path);
    print("after");
}
