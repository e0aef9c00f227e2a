# The fuzz targets in the normal build: every kept input of tests/data/fuzz is replayed
# through the same code the libFuzzer programs run (see tools/fuzz.sh).
file(GLOB TESSARAN_FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/targets/*.cpp)
tessaran_add_test(tessaran_fuzz_tests SUPPORT juce FOLDER fuzz LIBS tessaran_processor tessaran_meter
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FuzzReplayTest.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FuzzSupport.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/processor/tsan/NoEditor.cpp
            ${TESSARAN_FUZZ_TARGET_SOURCES})
