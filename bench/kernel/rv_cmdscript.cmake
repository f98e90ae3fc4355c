# The script interpreter against Lua 5.4 (Debian's liblua5.4-dev, used by this benchmark only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA54 REQUIRED IMPORTED_TARGET lua5.4)
df_add_bench(bench_rv_cmdscript SOURCES rv_cmdscript_bench.cpp LIBS kernel disctools PkgConfig::LUA54)
