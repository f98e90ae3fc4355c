# The section writer: art and animation sections ('SEC ' files) for the sample disc and test
# fixtures (library part and the sectool program).
list(APPEND DF_SOURCES secwriter.cpp)

add_executable(sectool sectool.cpp)
target_link_libraries(sectool PRIVATE disctools)
