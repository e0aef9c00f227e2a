tessaran_add_test(tessaran_export_tests SUPPORT juce FOLDER export LIBS tessaran_export tessaran_translation)

# Benchmark: writing "orquesta.mid" for a 160-bar, 36-part score.
if(TESSARAN_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        add_executable(tessaran_export_benchmarks ${CMAKE_CURRENT_SOURCE_DIR}/export/benchmarks/MidiFileWriterBenchmark.cpp)
        target_link_libraries(tessaran_export_benchmarks PRIVATE tessaran_export benchmark::benchmark tessaran_warnings)
    endif()
endif()
