from workloads import index_reads

index_reads(8000)
