# The asynchronous file library: interface, servers, mounts, the console driver, the game's
# start-up.
list(APPEND DF_SOURCES hvfile.cpp hvfile_server.cpp hvfile_mount.cpp hvfile_gcn.cpp hvfile_rv.cpp)
