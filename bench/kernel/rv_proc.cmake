df_add_bench(bench_rv_proc SOURCES rv_proc_bench.cpp LIBS kernel)
