# Console memory, the operating-system calls and the program's host-side start.
list(APPEND DF_SOURCES console_memory.cpp host.cpp os.cpp)
