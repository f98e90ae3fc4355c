# The game's random generator.
list(APPEND DF_SOURCES mtrand2.cpp)
