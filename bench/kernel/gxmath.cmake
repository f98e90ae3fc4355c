# The fast sine, cosine and square roots against the C library.
df_add_bench(bench_gxmath SOURCES gxmath_bench.cpp LIBS kernel)
