# modules.cmake -- the build's modules and their layer checks, included by the top-level
# CMakeLists.txt.
#
# Every library is a module: a folder whose CMakeLists.txt calls
#   df_module(<target> [SOURCES a.cpp ...] [DEPS <module targets>...] [LIBS <other libraries>...])
# A module without SOURCES takes them from the *.cmake fragments beside it (each fragment does
# list(APPEND DF_SOURCES ...) and may list(APPEND DF_LIBS ...)). A module's files may include only
# its own headers and those of the modules it depends on (directly or through them); the build
# checks every include before compiling the module and fails on one that runs upward or across;
# configuring fails when module dependencies form a cycle, or when a module depends on one whose
# folder comes later in the layer order that docs/README.md states.
macro(df_include_fragments)
  file(GLOB _df_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _df_fragments)
  foreach(_df_fragment IN LISTS _df_fragments)
    include(${_df_fragment})
  endforeach()
endmacro()

set(DF_LAYER_MAP ${CMAKE_BINARY_DIR}/layers/modules.cmake)
set(DF_CHECK_LAYERS ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake)

function(df_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  set(DF_SOURCES ${M_SOURCES})
  set(DF_LIBS ${M_LIBS})
  if(NOT M_SOURCES)
    df_include_fragments()
  endif()
  file(RELATIVE_PATH dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY DF_MODULES ${name})
  set_property(GLOBAL PROPERTY DF_MODULE_DIR_${name} ${dir})
  set_property(GLOBAL PROPERTY DF_MODULE_DEPS_${name} "${M_DEPS};${DF_LIBS}")
  if(DF_SOURCES)
    add_library(${name} STATIC ${DF_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS} ${DF_LIBS})
    set(check_always)
  else()
    # Headers alone, or a folder whose fragments make small libraries of their own (the disc
    # tools): nothing of the module compiles, so its files are checked in every build.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS} ${DF_LIBS})
    set(check_always ALL)
  endif()
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  set(stamp ${CMAKE_BINARY_DIR}/layers/${name}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DMODULE=${name} -DMAP=${DF_LAYER_MAP} -DROOT=${CMAKE_SOURCE_DIR}
            -DSTAMP=${stamp} -P ${DF_CHECK_LAYERS}
    DEPENDS ${files} ${DF_LAYER_MAP} ${DF_CHECK_LAYERS}
    COMMENT "Checking the includes of ${name}"
    VERBATIM)
  add_custom_target(${name}_layers ${check_always} DEPENDS ${stamp})
  add_dependencies(${name} ${name}_layers)
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt (module folders, or
# folders of modules), in name order.
macro(df_add_subfolders)
  file(GLOB _df_children LIST_DIRECTORIES true CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _df_children)
  foreach(_df_child IN LISTS _df_children)
    get_filename_component(_df_child_dir ${_df_child} DIRECTORY)
    add_subdirectory(${_df_child_dir})
  endforeach()
endmacro()

# Kept for folders that are one module named after the folder.
function(df_subsystem_library name)
  df_module(${name} DEPS ${ARGN})
endfunction()

# The layer order: the indented block between "<!-- layers -->" and "<!-- /layers -->" in
# docs/README.md, top-level folders from the lowest layer to the highest, "<-" between layers
# and "," between the folders of one layer. DF_LAYER_<folder> is the folder's layer, from 0.
set(DF_LAYER_README ${CMAKE_SOURCE_DIR}/docs/README.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DF_LAYER_README})
file(READ ${DF_LAYER_README} _df_readme)
if(NOT _df_readme MATCHES "<!-- layers -->(.*)<!-- /layers -->")
  message(FATAL_ERROR "docs/README.md does not state the layer order (a block between "
                      "\"<!-- layers -->\" and \"<!-- /layers -->\")")
endif()
string(REGEX REPLACE "[ \t\r\n]+" "" _df_order "${CMAKE_MATCH_1}")
string(REPLACE "<-" ";" _df_layers "${_df_order}")
string(REPLACE "<-" " <- " DF_LAYER_ORDER "${_df_order}")
string(REPLACE "," ", " DF_LAYER_ORDER "${DF_LAYER_ORDER}")
set(_df_rank 0)
foreach(_df_layer IN LISTS _df_layers)
  string(REPLACE "," ";" _df_folders "${_df_layer}")
  foreach(_df_folder IN LISTS _df_folders)
    set(DF_LAYER_${_df_folder} ${_df_rank})
  endforeach()
  math(EXPR _df_rank "${_df_rank} + 1")
endforeach()

# The layer of a module's top-level folder; a folder the order does not name stops configuring.
function(df_layer_of module out)
  get_property(dir GLOBAL PROPERTY DF_MODULE_DIR_${module})
  string(REGEX REPLACE "/.*" "" top "${dir}")
  if(NOT DEFINED DF_LAYER_${top})
    message(FATAL_ERROR "Module ${module} (${dir}): its folder ${top}/ is not in the layer order "
                        "of docs/README.md (${DF_LAYER_ORDER})")
  endif()
  set(${out} ${DF_LAYER_${top}} PARENT_SCOPE)
endfunction()

# Refuses a module that depends on a module of a later layer.
function(df_check_layer_order module)
  get_property(known GLOBAL PROPERTY DF_MODULES)
  get_property(deps GLOBAL PROPERTY DF_MODULE_DEPS_${module})
  df_layer_of(${module} own)
  foreach(dep IN LISTS deps)
    if(dep IN_LIST known)
      df_layer_of(${dep} theirs)
      if(theirs GREATER own)
        get_property(dir GLOBAL PROPERTY DF_MODULE_DIR_${module})
        get_property(dep_dir GLOBAL PROPERTY DF_MODULE_DIR_${dep})
        message(FATAL_ERROR "Module ${module} (${dir}) depends on ${dep} (${dep_dir}), whose "
                            "folder lies in a later layer: docs/README.md orders the layers "
                            "${DF_LAYER_ORDER}, and a module depends only on its own layer and "
                            "earlier ones")
      endif()
    endif()
  endforeach()
endfunction()

# After every folder has declared its modules: each module's allowed folders (its own and those
# of every module it reaches through its dependencies), written for the include check; a cycle
# stops configuring.
function(df_module_closure name stack out)
  if(name IN_LIST stack)
    list(APPEND stack ${name})
    string(REPLACE ";" " -> " chain "${stack}")
    message(FATAL_ERROR "Module dependencies form a cycle: ${chain}")
  endif()
  # Each module's closure is worked out once: walking shared dependencies again for every path
  # to them grows exponentially with the depth of the graph.
  get_property(done GLOBAL PROPERTY DF_MODULE_CLOSURE_${name} SET)
  if(done)
    get_property(result GLOBAL PROPERTY DF_MODULE_CLOSURE_${name})
    set(${out} "${result}" PARENT_SCOPE)
    return()
  endif()
  get_property(known GLOBAL PROPERTY DF_MODULES)
  set(result)
  get_property(deps GLOBAL PROPERTY DF_MODULE_DEPS_${name})
  foreach(dep IN LISTS deps)
    if(dep IN_LIST known)
      list(APPEND result ${dep})
      df_module_closure(${dep} "${stack};${name}" sub)
      list(APPEND result ${sub})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set_property(GLOBAL PROPERTY DF_MODULE_CLOSURE_${name} "${result}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(df_finish_modules)
  get_property(modules GLOBAL PROPERTY DF_MODULES)
  set(text "# Generated: each module's folder and the folders its files may include from.\n")
  foreach(m IN LISTS modules)
    df_check_layer_order(${m})
    df_module_closure(${m} "" reach)
    get_property(dir GLOBAL PROPERTY DF_MODULE_DIR_${m})
    set(dirs)
    foreach(r IN LISTS reach)
      get_property(d GLOBAL PROPERTY DF_MODULE_DIR_${r})
      list(APPEND dirs ${d})
    endforeach()
    string(APPEND text "set(DF_DIR_${m} \"${dir}\")\nset(DF_ALLOWED_${m} \"${dirs}\")\n")
  endforeach()
  file(WRITE ${DF_LAYER_MAP}.new "${text}")
  configure_file(${DF_LAYER_MAP}.new ${DF_LAYER_MAP} COPYONLY)
endfunction()
cmake_language(DEFER CALL df_finish_modules)

