// Lines written to a file one call at a time, read back whole and split:
// texts as their bytes (UTF-8 and empty ones too), numbers as eight bytes.
main(){
    path = "file_lines_check.tmp";
    out = _fun("fopen", path, "wb");
    print(_fun("fwrite", out, "α,1\n"), _fun("fwrite", out, ""), _fun("fwrite", out, "b," + (0 - 2) + "\n"));
    for(i = 0; i < 3; i = i + 1){
        _fun("fwrite", out, i + "," + i * 1.5 + ",item" + i + "\n");
    }
    print(_fun("fwrite", out, 65), _fun("fwrite", out, 0.5));
    _fun("fclose", out);
    source = _fun("fopen", path, "rb");
    size = _fun("fsize", source);
    _fun("fseek", source, 0);
    text = _fun("fread", source, size);
    _fun("fclose", source);
    _fun("fremove", path);
    print(size, text.size());
    lines = text.split("\n");
    for(i = 0; i < lines.size() - 1; i = i + 1){
        print(i, lines[i].split(","));
    }
    tail = lines[lines.size() - 1];
    print(tail.size(), tail.substr(0, 1), _int(lines[2].split(",")[0]) + 10);
}
