# Texture encoders and the PNG writer and reader.
df_add_test(test_texture SOURCES texture_test.cpp LIBS disctools platform)
