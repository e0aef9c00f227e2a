tessaran_add_test(tessaran_engine_tests SUPPORT plain FOLDER engine LIBS tessaran_engine)

# The voice-leading judge over many melodies: the figures per voice pair and style,
# for the arrangement as the engine returns it.
if(TESSARAN_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        add_executable(tessaran_voice_leading_benchmarks
            ${CMAKE_CURRENT_SOURCE_DIR}/engine/benchmarks/VoiceLeadingBenchmark.cpp)
        target_include_directories(tessaran_voice_leading_benchmarks PRIVATE ${CMAKE_SOURCE_DIR})
        target_compile_definitions(tessaran_voice_leading_benchmarks PRIVATE
            TESSARAN_TEST_DATA="${TESSARAN_TEST_DATA}"
            TESSARAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
        target_link_libraries(tessaran_voice_leading_benchmarks PRIVATE tessaran_engine
            benchmark::benchmark tessaran_warnings)
    endif()
endif()
