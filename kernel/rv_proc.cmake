# The cooperative process scheduler.
list(APPEND DF_SOURCES rv_proc.cpp)
