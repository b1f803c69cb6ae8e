#include "workloads.ne"

main(){
    insert_keys(100000, "k");
}
