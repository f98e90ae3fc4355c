# The voice library, mixer and transfer queue on the file device; ADPCM frames from our encoder.
df_add_test(test_ax SOURCES ax_test.cpp LIBS platform_sdl disctools)
