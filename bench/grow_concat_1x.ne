#include "workloads.ne"

main(){
    build_text(200000);
}
