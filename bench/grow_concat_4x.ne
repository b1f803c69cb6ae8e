#include "workloads.ne"

main(){
    build_text(800000);
}
