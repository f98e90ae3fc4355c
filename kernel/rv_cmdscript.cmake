# Compiled scripts: slots and loading, the interpreter, the command table and control commands.
list(APPEND DF_SOURCES rv_cmdscript.cpp rv_cmdscript_exec.cpp rv_cmdscript_file.cpp
     script_command_names.cpp
     script_functions.cpp script_control.cpp script_process.cpp)
