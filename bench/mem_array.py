from workloads import append_ints

append_ints(1000000)
