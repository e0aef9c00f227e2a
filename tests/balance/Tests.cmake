# The meter link block alone (the library the meter links too): no processor needed.
tessaran_add_test(tessaran_balance_block_tests SUPPORT juce FOLDER balance
    LIBS tessaran_medidores_block tessaran_platform tessaran_juce
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/balance/MedidoresBlockTest.cpp
    RESOURCE_LOCK ${TESSARAN_BLOCK_LOCK})

# Calibration file, corrections, the EQ's loudness prediction against the meter's
# own filters, the processor's balance operations and the balance tab, against
# meter blocks of the tests' own and the real per-user one.
tessaran_add_test(tessaran_balance_tests SUPPORT juce FOLDER balance
    LIBS tessaran_balance tessaran_editor tessaran_meter_dsp
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/balance/CalibrationMidiTest.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/balance/BalanceCorrectionsTest.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/balance/EqLoudnessTest.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/balance/EquilibrioViewTest.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/balance/EquilibrioControllerTest.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/export/MidoReader.cpp
    RESOURCE_LOCK ${TESSARAN_BLOCK_LOCK})
target_compile_definitions(tessaran_balance_tests PRIVATE TESSARAN_ARTEFACTS="${CMAKE_BINARY_DIR}/artefacts")
target_link_libraries(tessaran_balance_tests PRIVATE ${CMAKE_DL_LIBS})

# The balance tab shown in a window on a virtual display, its screenshot an artefact.
add_test(NAME balance_view_under_xvfb
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/balance/view_under_xvfb.sh "$<TARGET_FILE:tessaran_balance_tests>")
set_tests_properties(balance_view_under_xvfb PROPERTIES TIMEOUT 120)

# The calibration pass end to end: our sample player, the meter processors, the main side,
# the corrected output measured by libebur128.
# The meter's sources are compiled once more for this program with their plug-in entry
# renamed, since the processor library has an entry of the same name; the block code
# is the one library both sides link.
get_target_property(TESSARAN_METER_TEST_SOURCES_RAW tessaran_meter SOURCES)
get_target_property(TESSARAN_METER_DIR tessaran_meter SOURCE_DIR)
set(TESSARAN_METER_IN_TESTS_SOURCES)
foreach(source IN LISTS TESSARAN_METER_TEST_SOURCES_RAW)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${TESSARAN_METER_DIR}")
    list(APPEND TESSARAN_METER_IN_TESTS_SOURCES "${source}")
endforeach()
add_library(tessaran_meter_in_tests STATIC ${TESSARAN_METER_IN_TESTS_SOURCES})
target_include_directories(tessaran_meter_in_tests PUBLIC ${CMAKE_SOURCE_DIR})
get_target_property(TESSARAN_METER_LINKS tessaran_meter LINK_LIBRARIES)
target_link_libraries(tessaran_meter_in_tests PUBLIC tessaran_balance ${TESSARAN_METER_LINKS})
target_compile_definitions(tessaran_meter_in_tests PRIVATE createPluginFilter=createMedidorPluginFilterInTests)

# What the corrected meters put out is measured by libebur128.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::EBUR128)
    pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
endif()
tessaran_add_test(tessaran_balance_e2e_tests SUPPORT juce FOLDER balance
    LIBS tessaran_meter_in_tests tessaran_balance tessaran_editor PkgConfig::EBUR128
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/balance/CalibrationEndToEndTest.cpp)

# Benchmark: the calibration file, the EQ correction, reading a full block and the tab's refresh.
if(TESSARAN_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        add_executable(tessaran_balance_benchmarks ${CMAKE_CURRENT_SOURCE_DIR}/balance/benchmarks/BalanceBenchmark.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/support/TempHome.cpp)
        target_include_directories(tessaran_balance_benchmarks PRIVATE ${CMAKE_SOURCE_DIR})
        target_link_libraries(tessaran_balance_benchmarks PRIVATE tessaran_balance tessaran_editor benchmark::benchmark
            tessaran_warnings)
    endif()
endif()
