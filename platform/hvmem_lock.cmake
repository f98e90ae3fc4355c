# The heap library's lock.
list(APPEND DF_SOURCES hvmem_lock.cpp)
