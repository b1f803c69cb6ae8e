// A script file that starts with a byte-order mark, as some editors save it,
// including a file that starts with one too.
#include "parts/marked.inc"
main() {
    print("marked", twice(21));
}
