from workloads import build_text

build_text(800000)
