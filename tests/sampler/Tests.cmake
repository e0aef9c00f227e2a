# The sample player's tests.
file(GLOB TESSARAN_SAMPLER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sampler/*.cpp)
tessaran_add_test(tessaran_sampler_tests SUPPORT juce FOLDER sampler LIBS tessaran_sampler
    SOURCES ${TESSARAN_SAMPLER_TEST_SOURCES})

# Benchmarks: the 36-part player at 44100 Hz in 512-sample blocks, and loading FluidR3_GM;
# the sound-bank download.
if(TESSARAN_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        add_executable(tessaran_sampler_benchmarks
            ${CMAKE_CURRENT_SOURCE_DIR}/sampler/benchmarks/MultiSamplerBenchmark.cpp)
        target_link_libraries(tessaran_sampler_benchmarks PRIVATE tessaran_sampler benchmark::benchmark tessaran_warnings)

        # Download and installation of a 200 MB archive against curl + sha256sum + unzip.
        add_executable(tessaran_download_benchmarks
            ${CMAKE_CURRENT_SOURCE_DIR}/sampler/benchmarks/DescargaBancosBenchmark.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/support/TempHome.cpp)
        target_include_directories(tessaran_download_benchmarks PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
        target_compile_definitions(tessaran_download_benchmarks PRIVATE
            TESSARAN_TEST_DATA="${TESSARAN_TEST_DATA}" TESSARAN_PYTHON="/usr/bin/python3")
        target_link_libraries(tessaran_download_benchmarks PRIVATE tessaran_sampler benchmark::benchmark tessaran_warnings)
    endif()
endif()
