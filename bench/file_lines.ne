// Lines written to a file, read back whole and split into lines and fields.
main(){
    path = "file_lines.tmp";
    out = _fun("fopen", path, "wb");
    for(i = 0; i < 100000; i = i + 1){
        _fun("fwrite", out, i + "," + (i % 97) + ",item" + i + "\n");
    }
    _fun("fclose", out);
    source = _fun("fopen", path, "rb");
    size = _fun("fsize", source);
    _fun("fseek", source, 0);
    text = _fun("fread", source, size);
    _fun("fclose", source);
    _fun("fremove", path);
    lines = text.split("\n");
    sum = 0;
    count = 0;
    for(i = 0; i < lines.size(); i = i + 1){
        fields = lines[i].split(",");
        if(fields.size() == 3){
            sum = sum + _int(fields[1]);
            count = count + 1;
        }
    }
    print(count, sum, size);
}
