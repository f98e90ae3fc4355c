# General blocks, delayed frees and the kernel's start-up and reset.
list(APPEND DF_SOURCES rv_mem.cpp)
