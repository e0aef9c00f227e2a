# The meter link block alone (it is also compiled into the meter): no processor needed.
tessaran_add_test(tessaran_balance_block_tests SUPPORT juce FOLDER balance
    LIBS tessaran_platform tessaran_juce
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/balance/MedidoresBlockTest.cpp ${TESSARAN_BALANCE_BLOCK_SOURCES})

# Calibration file, corrections, the processor's balance operations and the
# balance tab, against meter blocks of the tests' own and the real per-user one.
tessaran_add_test(tessaran_balance_tests SUPPORT juce FOLDER balance
    LIBS tessaran_balance tessaran_editor
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/balance/CalibrationMidiTest.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/balance/BalanceCorrectionsTest.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/export/MidoReader.cpp)
