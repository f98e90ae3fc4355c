# The graphics library over OpenGL 3.3 core (through libepoxy), with generated shaders.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DF_EPOXY REQUIRED IMPORTED_TARGET epoxy)
list(APPEND DF_SOURCES gx.cpp gx_shader.cpp gx_texture.cpp)
list(APPEND DF_LIBS PkgConfig::DF_EPOXY)
