#include "workloads.ne"

main(){
    append_ints(250000);
}
