# Reading a 64 MB disc file through the file library in 128 KB requests, against one plain read.
df_add_bench(bench_hvfile SOURCES hvfile_bench.cpp LIBS kernel)
