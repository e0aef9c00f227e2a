# The meter: its signal processing against the standards and independent
# meters (libebur128, ffmpeg's ebur128 filter, sox's filters), the processor
# with a block of its own, and the editor painted into images.
find_package(PkgConfig REQUIRED)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
file(GLOB TESSARAN_METER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/meter/*.cpp)
tessaran_add_test(tessaran_meter_tests SUPPORT juce FOLDER meter
    LIBS tessaran_meter tessaran_engine PkgConfig::EBUR128
    SOURCES ${TESSARAN_METER_TEST_SOURCES})
if(TARGET tessaran_meter_tests)
    target_compile_definitions(tessaran_meter_tests PRIVATE
        TESSARAN_ARTEFACTS="${CMAKE_BINARY_DIR}/artefacts/meter")
endif()

# Benchmark: processBlock on stereo 48 kHz in 64- and 512-sample blocks, measuring
# (bands on) and with the EQ on, counting allocations on the audio path.
if(TESSARAN_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        add_executable(tessaran_meter_benchmarks
            ${CMAKE_CURRENT_SOURCE_DIR}/meter/benchmarks/MedidorBenchmark.cpp)
        target_link_libraries(tessaran_meter_benchmarks PRIVATE tessaran_meter benchmark::benchmark tessaran_warnings)
    endif()
endif()
