# The recorded-input text: its words, the file's bytes, its refusals, files read back as text.
df_add_test(test_padtext SOURCES padtext_test.cpp LIBS disctools)
