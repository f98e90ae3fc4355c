# The heap library and the game's heap layout.
list(APPEND DF_SOURCES hvmem.cpp game_heaps.cpp)
