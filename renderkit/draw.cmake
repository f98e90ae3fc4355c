# The renderer kit's drawing through the graphics layer: render states, cameras, immediate mode,
# atomic pipelines (default and skinned) and the native geometry format.
list(APPEND DF_SOURCES rw_gcstate.cpp rw_gccamera.cpp rw_gcim.cpp rp_gcpipe.cpp rp_gcskin.cpp)
