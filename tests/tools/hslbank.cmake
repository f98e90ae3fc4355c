# The sound bank builder: its text form, the files it writes, WAV files and the program.
df_add_test(test_hslbank SOURCES hslbank_test.cpp LIBS disctools)
add_dependencies(test_hslbank hslbank)
target_compile_definitions(test_hslbank PRIVATE HSLBANK="$<TARGET_FILE:hslbank>")
