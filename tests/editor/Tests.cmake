# The editor: pure layout and roll logic, and the real editor built against a
# real processor, driven through its handlers and the message loop.
file(GLOB TESSARAN_EDITOR_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/editor/*.cpp)
tessaran_add_test(tessaran_editor_tests SUPPORT juce FOLDER editor LIBS tessaran_editor
    SOURCES ${TESSARAN_EDITOR_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/export/MidoReader.cpp)
target_compile_definitions(tessaran_editor_tests PRIVATE TESSARAN_ARTEFACT_DIR="${CMAKE_BINARY_DIR}/artefacts")

# Benchmark: the Structure tab's rebuild of a 64-section form and its column layout, the
# Export tab's refresh on a 160-bar score, and the Orchestrate tab's "Generar" to the shown
# score and its 100 ms timer tick.
if(TESSARAN_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        add_executable(tessaran_tab_benchmarks
            ${CMAKE_CURRENT_SOURCE_DIR}/editor/benchmarks/StructureTabBenchmark.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/editor/benchmarks/ExportTabBenchmark.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/editor/benchmarks/OrchestrateTabBenchmark.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/support/TempHome.cpp)
        target_include_directories(tessaran_tab_benchmarks PRIVATE ${CMAKE_SOURCE_DIR})
        target_link_libraries(tessaran_tab_benchmarks PRIVATE tessaran_editor tessaran_processor
            benchmark::benchmark tessaran_warnings)
    endif()
endif()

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

# Configuring again rebuilds nothing of the skin (a fresh build folder of the project).
add_test(NAME editor_skin_survives_a_second_configure
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/editor/skin_configure_twice.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(editor_skin_survives_a_second_configure PROPERTIES TIMEOUT 300)
