# The meter: its signal processing against the standards and independent
# meters (libebur128, ffmpeg's ebur128 filter, sox's filters), the processor
# with a block of its own, and the editor painted into images.
find_package(PkgConfig REQUIRED)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
file(GLOB TESSARAN_METER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/meter/*.cpp)
tessaran_add_test(tessaran_meter_tests SUPPORT juce FOLDER meter
    LIBS tessaran_meter tessaran_engine PkgConfig::EBUR128
    SOURCES ${TESSARAN_METER_TEST_SOURCES} RESOURCE_LOCK ${TESSARAN_BLOCK_LOCK})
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

# The meter's own sources and the concurrency test under the thread sanitizer
# (the framework library itself is not instrumented).
option(TESSARAN_TSAN "Build the thread-sanitizer test programs" ON)
if(TESSARAN_TSAN)
    set(TESSARAN_METER_TSAN_SOURCES ${CMAKE_SOURCE_DIR}/engine/Catalogues.cpp)
    foreach(lib tessaran_meter tessaran_meter_dsp tessaran_medidores_block tessaran_translation tessaran_platform)
        get_target_property(lib_sources ${lib} SOURCES)
        get_target_property(lib_dir ${lib} SOURCE_DIR)
        foreach(source IN LISTS lib_sources)
            get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${lib_dir}")
            list(APPEND TESSARAN_METER_TSAN_SOURCES "${source}")
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES TESSARAN_METER_TSAN_SOURCES)
    add_executable(tessaran_meter_tsan_tests ${TESSARAN_METER_TSAN_SOURCES}
        ${CMAKE_CURRENT_SOURCE_DIR}/meter/MeterConcurrencyTest.cpp)
    target_include_directories(tessaran_meter_tsan_tests PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(tessaran_meter_tsan_tests PRIVATE tessaran_test_support_juce tessaran_juce)
    target_compile_options(tessaran_meter_tsan_tests PRIVATE -fsanitize=thread -g -O1)
    target_link_options(tessaran_meter_tsan_tests PRIVATE -fsanitize=thread)
    add_test(NAME tessaran_meter_tsan COMMAND tessaran_meter_tsan_tests --gtest_filter=MeterConcurrency.*)
    set_tests_properties(tessaran_meter_tsan PROPERTIES RESOURCE_LOCK ${TESSARAN_BLOCK_LOCK} ENVIRONMENT
        "TSAN_OPTIONS=halt_on_error=1 suppressions=${CMAKE_CURRENT_SOURCE_DIR}/processor/tsan/suppressions.txt")
endif()
