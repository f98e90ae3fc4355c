# Frame rate of a textured, lit scene drawn through the graphics layer in the offscreen context.
df_add_bench(bench_gx SOURCES gx_bench.cpp LIBS platform_sdl disctools)
