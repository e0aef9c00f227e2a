# The meter link block alone (it is also compiled into the meter): no processor needed.
tessaran_add_test(tessaran_balance_block_tests SUPPORT juce FOLDER balance
    LIBS tessaran_platform tessaran_juce
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/balance/MedidoresBlockTest.cpp ${TESSARAN_BALANCE_BLOCK_SOURCES}
    RESOURCE_LOCK ${TESSARAN_BLOCK_LOCK})
