df_add_test(test_hvfile SOURCES hvfile_fixture.cpp hvfile_test.cpp hvfile_server_test.cpp hvfile_gcn_test.cpp LIBS kernel)
# Without the heaps: the start-up's failure path.
df_add_test(test_hvfile_start SOURCES hvfile_start_test.cpp LIBS kernel)
