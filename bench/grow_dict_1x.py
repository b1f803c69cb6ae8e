from workloads import insert_keys

insert_keys(100000, "k")
