// Files through include/file.ne and the native calls: folders are no files,
// a write that cannot reach the disk fails, and a closed handle stays closed
// when a newer stream takes its place.
#include "file.ne"

main(){
    print(file_exists("."), file_size("."), file_read(".") == null, file_remove("."));
    full = _fun("fopen", "/dev/full", "wb");
    print(file_write("/dev/full", "lost"), _fun("fwrite", full, "lost"), _fun("fclose", full));

    f = _fun("fopen", "files_first.tmp", "wb");
    _fun("fclose", f);
    g = _fun("fopen", "files_second.tmp", "wb");
    print(_fun("fwrite", f, "stale"), _fun("fclose", f), _fun("fwrite", g, "live"));
    _fun("fclose", g);
    print(file_read("files_second.tmp"));

    s = _fun("set_create", 1, 2);
    _fun("set_free", s);
    t = _fun("set_create", 3);
    print(_fun("set_free", s), _fun("set_size", t));

    print(file_remove("files_first.tmp"), file_remove("files_second.tmp"));
}
