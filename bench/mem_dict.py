from workloads import insert_keys

insert_keys(200000, "key")
