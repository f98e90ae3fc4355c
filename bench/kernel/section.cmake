# Hash-table lookups and section memory scheme changes.
df_add_bench(bench_section SOURCES section_bench.cpp LIBS kernel)
