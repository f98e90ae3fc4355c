# Frames of 50 skinned models (3,000 triangles, 40 bones each) drawn headless: frames per second
# and CPU time per frame.
df_add_bench(bench_renderkit_draw SOURCES rw_draw_bench.cpp LIBS renderkit scene_gcinit kernel)
