#include "workloads.ne"

main(){
    append_ints(1000000);
}
