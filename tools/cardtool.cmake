# The memory-card image program: blank cards of any geometry, their files listed, dumped and
# deleted, a card marked broken; through the card library, which needs no device library.
add_executable(cardtool ${CMAKE_CURRENT_SOURCE_DIR}/cardtool.cpp)
target_link_libraries(cardtool PRIVATE platform_card)
list(APPEND DF_LIBS platform_card)
