#include "workloads.ne"

main(){
    insert_keys(400000, "k");
}
