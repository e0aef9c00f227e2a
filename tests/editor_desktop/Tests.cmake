# The real editor in a real window on a virtual display: a screenshot of each
# tab at the default and the minimum size, child bounds on screen, and file
# dialogs that outlive the view or the window that opened them. The editor's
# own sources are compiled again into this program under AddressSanitizer
# (the framework and the lower libraries stay uninstrumented).
file(GLOB TESSARAN_EDITOR_DESKTOP_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/editor_desktop/*.cpp)
get_target_property(TESSARAN_EDITOR_SOURCES_FOR_ASAN tessaran_editor_code SOURCES)
add_executable(tessaran_editor_desktop_tests ${TESSARAN_EDITOR_DESKTOP_TESTS} ${TESSARAN_EDITOR_SOURCES_FOR_ASAN})
target_include_directories(tessaran_editor_desktop_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tessaran_editor_desktop_tests PRIVATE tessaran_test_support_juce tessaran_skin
    tessaran_balance tessaran_processor tessaran_warnings ${CMAKE_DL_LIBS})
target_compile_options(tessaran_editor_desktop_tests PRIVATE -fsanitize=address -fno-omit-frame-pointer -g -O1)
target_link_options(tessaran_editor_desktop_tests PRIVATE -fsanitize=address)
target_compile_definitions(tessaran_editor_desktop_tests PRIVATE
    TESSARAN_ARTEFACT_DIR="${CMAKE_BINARY_DIR}/artefacts"
    TESSARAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_test(NAME editor_in_a_window_under_xvfb
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/editor_desktop/run_under_xvfb.sh 1280x1024
            $<TARGET_FILE:tessaran_editor_desktop_tests>)
set_tests_properties(editor_in_a_window_under_xvfb PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1")
