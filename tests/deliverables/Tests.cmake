# The built plug-in bundles loaded by a VST3 host of our own, and the standalone
# program started under a virtual display.
# The host test plays the main side of the shared block too, so it links the block library.
add_executable(tessaran_plugin_host_tests ${CMAKE_CURRENT_SOURCE_DIR}/deliverables/PluginHostTest.cpp)
target_link_libraries(tessaran_plugin_host_tests PRIVATE tessaran_test_support_juce tessaran_medidores_block
    tessaran_platform tessaran_warnings)
add_dependencies(tessaran_plugin_host_tests TessaranPlugin_VST3 TessaranMedidor_VST3)
target_compile_definitions(tessaran_plugin_host_tests PRIVATE
    TESSARAN_PLUGIN_VST3="${TESSARAN_PLUGIN_VST3}"
    TESSARAN_METER_VST3="${TESSARAN_METER_VST3}")
gtest_discover_tests(tessaran_plugin_host_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 300 RESOURCE_LOCK ${TESSARAN_BLOCK_LOCK})

add_test(NAME standalone_program_under_xvfb
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/deliverables/standalone_under_xvfb.sh
            "$<TARGET_FILE:TessaranPlugin_Standalone>" "${CMAKE_CURRENT_BINARY_DIR}/standalone-screenshot.png")
set_tests_properties(standalone_program_under_xvfb PROPERTIES TIMEOUT 180)

# On a 1280 x 800 screen the default 680 x 800 editor and its title bar do not fit:
# the window opens smaller, fully on screen.
add_test(NAME standalone_program_fits_a_low_screen
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/deliverables/standalone_under_xvfb.sh
            "$<TARGET_FILE:TessaranPlugin_Standalone>" "${CMAKE_CURRENT_BINARY_DIR}/standalone-screenshot-1280x800.png"
            1280x800)
set_tests_properties(standalone_program_fits_a_low_screen PROPERTIES TIMEOUT 180)

# A WAV render asked for as a user asks for it, in the program with no audio device.
add_test(NAME standalone_render_without_audio_device
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/deliverables/standalone_render_under_xvfb.sh
            "$<TARGET_FILE:TessaranPlugin_Standalone>" "${CMAKE_BINARY_DIR}/artefacts/standalone-render-finished.png")
set_tests_properties(standalone_render_without_audio_device PROPERTIES TIMEOUT 240)

add_test(NAME vst3_bundles_in_an_independent_loader
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/deliverables/independent_vst3_scan.sh
            "${TESSARAN_PLUGIN_VST3}" "${TESSARAN_METER_VST3}")
set_tests_properties(vst3_bundles_in_an_independent_loader PROPERTIES TIMEOUT 120 RESOURCE_LOCK ${TESSARAN_BLOCK_LOCK})

# The standalone program under a window manager, driven with xdotool in both languages:
# a generation at a large size, then every tab there and at the smallest window, with a
# screenshot of each step in the artefact folder.
add_test(NAME standalone_sizes_and_languages_under_a_window_manager
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/deliverables/standalone_sizes_and_languages.sh
            "$<TARGET_FILE:TessaranPlugin_Standalone>" "${CMAKE_BINARY_DIR}/artefacts")
set_tests_properties(standalone_sizes_and_languages_under_a_window_manager PROPERTIES TIMEOUT 400 RESOURCE_LOCK ${TESSARAN_BLOCK_LOCK})
# The standalone program used as a new user meets it, driven by xdotool under a window
# manager on a virtual display, in both languages: drags let go over the window itself,
# capture with no MIDI input, Play with no audio device, and the status after a restart.
# The clicks aim at the points the real editor's layout gives (tessaran_editor_control_map).
add_executable(tessaran_editor_control_map ${CMAKE_CURRENT_SOURCE_DIR}/deliverables/EditorControlMap.cpp)
target_link_libraries(tessaran_editor_control_map PRIVATE tessaran_editor tessaran_warnings)
foreach(language es en)
    add_test(NAME standalone_program_as_a_user_${language}
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/deliverables/standalone_as_a_user.sh
                "$<TARGET_FILE:TessaranPlugin_Standalone>" "$<TARGET_FILE:tessaran_editor_control_map>"
                "${CMAKE_BINARY_DIR}/artefacts/standalone-as-a-user-${language}" ${language})
    set_tests_properties(standalone_program_as_a_user_${language} PROPERTIES TIMEOUT 300 RESOURCE_LOCK ${TESSARAN_BLOCK_LOCK})
endforeach()
