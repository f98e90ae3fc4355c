# check_layers.cmake -- run by the build before a module compiles: every quoted include of the
# module's own files must name a header of the module itself or of a module it depends on.
# Arguments: MODULE (target), MAP (the generated module map), ROOT (source tree), STAMP.
cmake_minimum_required(VERSION 3.25)
include(${MAP})
set(own "${DF_DIR_${MODULE}}")
set(allowed ${own} ${DF_ALLOWED_${MODULE}})
file(GLOB files ${ROOT}/${own}/*.h ${ROOT}/${own}/*.cpp ${ROOT}/${own}/*.S)
set(bad 0)
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
    if(NOT path MATCHES "/")
      continue()  # a header beside the file, or one the build generates
    endif()
    get_filename_component(dir ${path} DIRECTORY)
    if(NOT dir IN_LIST allowed)
      file(RELATIVE_PATH rel ${ROOT} ${file})
      message("${rel}: includes \"${path}\", but module ${MODULE} (${own}) does not depend on "
              "the module in ${dir}. Dependencies run one way, in the layer order of "
              "docs/README.md; a module includes only its own headers and those of the modules "
              "listed in its DEPS.")
      set(bad 1)
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "Module ${MODULE} includes headers it may not use.")
endif()
file(TOUCH ${STAMP})
