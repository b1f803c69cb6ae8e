#include "workloads.ne"

main(){
    build_text(20000);
}
