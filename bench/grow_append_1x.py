from workloads import append_ints

append_ints(250000)
