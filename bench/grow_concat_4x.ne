#include "workloads.ne"

main(){
    build_text(80000);
}
