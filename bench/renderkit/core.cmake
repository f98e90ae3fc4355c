# Reading a skinned model from a memory stream, and re-synchronising a 150-bone frame chain.
df_add_bench(bench_renderkit SOURCES rw_bench.cpp LIBS renderkit scene_gcinit kernel disctools)
