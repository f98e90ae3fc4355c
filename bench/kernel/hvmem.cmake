# Heap allocate/free pairs against the C library's malloc.
df_add_bench(bench_hvmem SOURCES hvmem_bench.cpp LIBS kernel)
