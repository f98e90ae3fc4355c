# The script assembler: the text form of compiled scripts to ".rvb" files (library part and the
# rvbasm program). It takes the command names from the kernel.
list(APPEND DF_SOURCES rvbasm.cpp)
list(APPEND DF_LIBS kernel)

add_executable(rvbasm rvbasm_main.cpp)
target_link_libraries(rvbasm PRIVATE disctools)
