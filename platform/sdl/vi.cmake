# The video interface: the window, the OpenGL context and frame presentation through SDL2.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DF_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(DF_EPOXY REQUIRED IMPORTED_TARGET epoxy)
list(APPEND DF_SOURCES vi.cpp)
list(APPEND DF_LIBS PkgConfig::DF_SDL2 PkgConfig::DF_EPOXY)
