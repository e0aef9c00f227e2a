# The framework, compiled once into one static library that every target links.
# On Linux, HTTP and HTTPS go through libcurl (JUCE_USE_CURL=1): the sound-bank
# download needs HTTPS, which the framework's own socket client cannot do there;
# the codecs are the system's. On Windows the framework uses WinINet for HTTPS
# (JUCE_USE_CURL=0) and the codecs come from third_party/, built here.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
if(WIN32)
    find_package(ZLIB REQUIRED)
    add_subdirectory(${CMAKE_SOURCE_DIR}/third_party ${CMAKE_BINARY_DIR}/third_party)
    set(TESSARAN_JUCE_SYSTEM_LIBRARIES tessaran_codecs)
    set(TESSARAN_USE_CURL 0)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
    set(TESSARAN_JUCE_SYSTEM_LIBRARIES
        PkgConfig::CODECS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
    set(TESSARAN_USE_CURL 1)
endif()

add_library(tessaran_juce STATIC)
target_link_libraries(tessaran_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_cryptography
        juce::juce_dsp
    PUBLIC
        ${TESSARAN_JUCE_SYSTEM_LIBRARIES})

set(TESSARAN_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=${TESSARAN_USE_CURL}
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_compile_definitions(tessaran_juce PUBLIC ${TESSARAN_JUCE_DEFINITIONS})
set_target_properties(tessaran_juce PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
target_compile_options(tessaran_juce PRIVATE -w)

# Re-export what the module targets gave the library, so consumers see the
# headers and settings without compiling the module sources again.
target_include_directories(tessaran_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:tessaran_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(tessaran_juce INTERFACE
    $<TARGET_PROPERTY:tessaran_juce,COMPILE_DEFINITIONS>)
