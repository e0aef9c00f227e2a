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
            ${CMAKE_CURRENT_SOURCE_DIR}/balance/EquilibrioViewTest.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/export/MidoReader.cpp)
target_compile_definitions(tessaran_balance_tests PRIVATE TESSARAN_ARTEFACTS="${CMAKE_BINARY_DIR}/artefacts")
target_link_libraries(tessaran_balance_tests PRIVATE ${CMAKE_DL_LIBS})

# The balance tab shown in a window on a virtual display, its screenshot an artefact.
add_test(NAME balance_view_under_xvfb
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/balance/view_under_xvfb.sh "$<TARGET_FILE:tessaran_balance_tests>")
set_tests_properties(balance_view_under_xvfb PROPERTIES TIMEOUT 120)
