# The memory-card image program, run as a user runs it; the cards it works on are read and
# filled through the card library.
df_add_test(test_cardtool SOURCES cardtool_test.cpp LIBS platform_card)
add_dependencies(test_cardtool cardtool)
target_compile_definitions(test_cardtool PRIVATE CARDTOOL="$<TARGET_FILE:cardtool>")
