from workloads import index_reads

index_reads(2000)
