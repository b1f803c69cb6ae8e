// File I/O: writes a small text file beside this script, reads it back line
// by line, then removes it again.
#include "file.ne"

main(){
    path = "nerl_file_demo.txt";
    print("Writing", path);
    file_write(path, "first line\nsecond line\n");
    file_append(path, "third line\n");
    print("Size:", file_size(path), "bytes");

    lines = file_lines(path);
    for(i = 0; i < lines.size(); i = i + 1){
        print(i + 1, lines[i]);
    }

    print("Removed:", file_remove(path));
    print("Exists now:", file_exists(path));
}
