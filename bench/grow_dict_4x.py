from workloads import insert_keys

insert_keys(400000, "k")
