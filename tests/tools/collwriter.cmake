# The collision-data writer: items from text read back by the collision reader, and refusals.
df_add_test(test_collwriter SOURCES collwriter_test.cpp
            LIBS fight_collision scene_gcinit kernel disctools)
