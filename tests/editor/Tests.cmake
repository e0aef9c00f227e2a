# The editor: pure layout and roll logic, and the real editor built against a
# real processor, driven through its handlers and the message loop.
tessaran_add_test(tessaran_editor_tests SUPPORT juce FOLDER editor LIBS tessaran_editor)
target_compile_definitions(tessaran_editor_tests PRIVATE TESSARAN_ARTEFACTS="${CMAKE_BINARY_DIR}/artefacts")

# Benchmark: editor construction to first paint, painting the roll with 10000
# notes at 1000 x 400 px, a drag-out writing its MIDI file.
if(TESSARAN_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        add_executable(tessaran_editor_benchmarks ${CMAKE_CURRENT_SOURCE_DIR}/editor/benchmarks/EditorBenchmark.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/support/TempHome.cpp)
        target_include_directories(tessaran_editor_benchmarks PRIVATE ${CMAKE_SOURCE_DIR})
        target_link_libraries(tessaran_editor_benchmarks PRIVATE tessaran_editor benchmark::benchmark tessaran_warnings)
    endif()
endif()
