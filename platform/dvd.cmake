# The console disc drive over a host directory, and the host write directory.
list(APPEND DF_SOURCES dvd.cpp)
