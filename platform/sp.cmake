# The sound tables: the records that describe samples in auxiliary memory and their set-up for a
# voice; no device, so the sound bank's file records and their writers use them without one.
list(APPEND DF_SOURCES sp.cpp)
