# The libFuzzer programs, one per reader (built by tools/fuzz.sh with clang,
# -DTESSARAN_FUZZ=ON: every library and the framework are then compiled with
# AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage).
set(TESSARAN_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)

# name  source  libraries (joined by "+")
set(TESSARAN_FUZZ_TARGETS
    "host_state|HostStateTarget.cpp|tessaran_processor"
    "project_file|ProjectFileTarget.cpp|tessaran_processor"
    "recipes|RecipesTarget.cpp|tessaran_processor"
    "midi_import|MidiImportTarget.cpp|tessaran_processor"
    "bank_mapping|BankMappingTarget.cpp|tessaran_processor"
    "sf2|Sf2Target.cpp|tessaran_processor"
    "sfz|SfzTarget.cpp|tessaran_processor"
    "form_text|FormTextTarget.cpp|tessaran_processor"
    "learned_style|LearnedStyleTarget.cpp|tessaran_processor"
    "bank_archive|BankArchiveTarget.cpp|tessaran_processor"
    "meter_state|MeterStateTarget.cpp|tessaran_processor+tessaran_meter")

foreach(entry IN LISTS TESSARAN_FUZZ_TARGETS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 source)
    list(GET fields 2 libs)
    string(REPLACE "+" ";" libs "${libs}")
    add_executable(fuzz_${name}
        ${TESSARAN_FUZZ_DIR}/targets/${source}
        ${TESSARAN_FUZZ_DIR}/FuzzSupport.cpp
        ${CMAKE_SOURCE_DIR}/tests/processor/tsan/NoEditor.cpp)
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(fuzz_${name} PRIVATE TESSARAN_LIBFUZZER=1)
    target_link_libraries(fuzz_${name} PRIVATE ${libs} tessaran_juce)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endforeach()
