# The controller library and serial interface: SDL game controllers, the keyboard and its
# mapping file, rumble, and recorded-input files.
list(APPEND DF_SOURCES pad.cpp pad_keymap.cpp)
