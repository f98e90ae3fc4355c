# Random values and shapes of the particle library.
df_add_test(test_particles_random SOURCES random_test.cpp LIBS particles)
