# Host execution contexts: the stack switch of the cooperative scheduler.
list(APPEND DF_SOURCES context.cpp context_x86_64.S)
