// file.ne: whole-file helpers over the native file functions.
// Paths are used as given; a relative path starts in the script's folder.

// Writes text to path, replacing the file. 1 on success, 0 otherwise.
func file_write(path, text){
    f = _fun("fopen", path, "wb");
    if(f == null)
        return 0;
    written = _fun("fwrite", f, text);
    // The close gives the file what is still buffered, and fails when that fails.
    if(_fun("fclose", f) != null)
        return 0;
    return written;
}

// Adds text to the end of path, creating the file. 1 on success, 0 otherwise.
func file_append(path, text){
    f = _fun("fopen", path, "ab");
    if(f == null)
        return 0;
    written = _fun("fwrite", f, text);
    if(_fun("fclose", f) != null)
        return 0;
    return written;
}

// The size of path in bytes, or -1 when it cannot be opened.
func file_size(path){
    f = _fun("fopen", path, "rb");
    if(f == null)
        return -1;
    size = _fun("fsize", f);
    _fun("fclose", f);
    return size;
}

// The whole text of path, or null when it cannot be opened.
func file_read(path){
    f = _fun("fopen", path, "rb");
    if(f == null)
        return null;
    size = _fun("fsize", f);
    _fun("fseek", f, 0);
    text = "";
    if(size > 0)
        text = _fun("fread", f, size);
    _fun("fclose", f);
    return text;
}

// The lines of path without their line feeds; an empty array when the file
// cannot be opened.
func file_lines(path){
    lines = [];
    text = file_read(path);
    if(text == null)
        return lines;
    pieces = text.split("\n");
    count = pieces.size();
    // A final line feed ends the last line rather than starting an empty one
    // (split always gives at least one piece).
    if(pieces[count - 1] == "")
        count = count - 1;
    for(i = 0; i < count; i = i + 1){
        lines.append(pieces[i]);
    }
    return lines;
}

// 1 when path can be opened for reading.
func file_exists(path){
    f = _fun("fopen", path, "rb");
    if(f == null)
        return 0;
    _fun("fclose", f);
    return 1;
}

// Deletes path. 1 on success, 0 otherwise.
func file_remove(path){
    return _fun("fremove", path) == 0;
}
