# PNG pictures: the writer and the reader of the stored (uncompressed) form.
list(APPEND DF_SOURCES png.cpp)
