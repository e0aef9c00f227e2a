tessaran_add_test(tessaran_processor_tests SUPPORT juce FOLDER processor LIBS tessaran_processor tessaran_editor)

# Thread-sanitizer run of the player's transport against processBlock on another
# thread, of the sample player's render against its stops from the message thread,
# of a host thread asking for the state while the message thread loads or generates,
# and of the WAV render's worker against the audio thread and the message thread
# (start, progress, stop, bank load, generation): the processor and the libraries
# below it are compiled again, instrumented, into one small program (the framework
# library stays uninstrumented but for the audio module below).
option(TESSARAN_TSAN "Build tessaran_processor_tsan_tests under -fsanitize=thread" ON)
if(TESSARAN_TSAN)
    set(TESSARAN_TSAN_SOURCES)
    foreach(lib tessaran_processor tessaran_translation tessaran_sampler tessaran_export tessaran_engine tessaran_platform)
        get_target_property(lib_sources ${lib} SOURCES)
        get_target_property(lib_dir ${lib} SOURCE_DIR)
        foreach(source IN LISTS lib_sources)
            get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${lib_dir}")
            list(APPEND TESSARAN_TSAN_SOURCES "${source}")
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES TESSARAN_TSAN_SOURCES)

    # The framework's synthesiser and voice base are compiled again here, instrumented, so the
    # state they keep for our voices (the note a voice plays) is watched too; the program's own
    # copy of that module takes the place of the library's.
    set(TESSARAN_TSAN_JUCE_AUDIO ${JUCE_MODULES_DIR}/juce_audio_basics/juce_audio_basics.cpp)
    set_source_files_properties(${TESSARAN_TSAN_JUCE_AUDIO} PROPERTIES COMPILE_OPTIONS "-w")

    add_executable(tessaran_processor_tsan_tests ${TESSARAN_TSAN_SOURCES} ${TESSARAN_TSAN_JUCE_AUDIO}
        ${CMAKE_CURRENT_SOURCE_DIR}/processor/ScorePlayerTest.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/processor/ProjectStateTest.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/sampler/MultiSamplerTest.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/sampler/SamplerTestSupport.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/processor/ProcessorRenderTest.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/processor/RenderJobTest.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/processor/tsan/NoEditor.cpp)
    target_include_directories(tessaran_processor_tsan_tests PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(tessaran_processor_tsan_tests PRIVATE tessaran_test_support_juce tessaran_juce)
    target_compile_options(tessaran_processor_tsan_tests PRIVATE -fsanitize=thread -g -O1)
    target_link_options(tessaran_processor_tsan_tests PRIVATE -fsanitize=thread)
    target_compile_definitions(tessaran_processor_tsan_tests PRIVATE
        TESSARAN_TEST_DATA="${TESSARAN_TEST_DATA}"
        TESSARAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        TESSARAN_PYTHON="/usr/bin/python3")
    add_test(NAME tessaran_processor_tsan
             COMMAND tessaran_processor_tsan_tests --gtest_filter=ScorePlayerConcurrency.*:ProjectState.HostThread*:MultiSamplerConcurrency.*:ProcessorRenderConcurrency.*:RenderJob.*)
    set_tests_properties(tessaran_processor_tsan PROPERTIES ENVIRONMENT
        "TSAN_OPTIONS=halt_on_error=1 suppressions=${CMAKE_CURRENT_SOURCE_DIR}/processor/tsan/suppressions.txt")
endif()

# Benchmarks: translation lookups; generation and variations; the audio thread under load.
if(TESSARAN_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        add_executable(tessaran_translation_benchmarks
            ${CMAKE_CURRENT_SOURCE_DIR}/processor/benchmarks/TranslationBenchmark.cpp)
        target_link_libraries(tessaran_translation_benchmarks PRIVATE tessaran_translation
            benchmark::benchmark tessaran_warnings)

        # One generation of a 160-bar piece in every style, and 6 variations.
        add_executable(tessaran_generation_benchmarks
            ${CMAKE_CURRENT_SOURCE_DIR}/processor/benchmarks/GenerationBenchmark.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/support/TempHome.cpp)
        target_include_directories(tessaran_generation_benchmarks PRIVATE ${CMAKE_SOURCE_DIR})
        target_link_libraries(tessaran_generation_benchmarks PRIVATE tessaran_processor tessaran_editor
            benchmark::benchmark tessaran_warnings)

        # The render job and the player against Debian's fluidsynth on the same music.
        add_executable(tessaran_render_speed_benchmarks
            ${CMAKE_CURRENT_SOURCE_DIR}/processor/benchmarks/RenderSpeedBenchmark.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/support/TempHome.cpp)
        target_link_libraries(tessaran_render_speed_benchmarks PRIVATE tessaran_processor tessaran_editor
            benchmark::benchmark tessaran_warnings)

        # The audio thread's worst block during a render, a generation and a bank load.
        add_executable(tessaran_audio_thread_benchmarks
            ${CMAKE_CURRENT_SOURCE_DIR}/processor/benchmarks/AudioThreadBenchmark.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/support/TempHome.cpp)
        target_include_directories(tessaran_audio_thread_benchmarks PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
        target_link_libraries(tessaran_audio_thread_benchmarks PRIVATE tessaran_processor
            benchmark::benchmark tessaran_warnings)
    endif()
endif()
