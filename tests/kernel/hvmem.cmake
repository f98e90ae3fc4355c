# The heap library and the game's heap layout.
df_add_test(test_hvmem SOURCES hvmem_test.cpp game_heaps_test.cpp LIBS kernel)
