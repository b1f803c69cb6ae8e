#include "workloads.ne"

main(){
    insert_keys(200000, "key");
}
