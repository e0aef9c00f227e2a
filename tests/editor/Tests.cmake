# The editor: pure layout and roll logic, and the real editor built against a
# real processor, driven through its handlers and the message loop.
tessaran_add_test(tessaran_editor_tests SUPPORT juce FOLDER editor LIBS tessaran_editor)
target_compile_definitions(tessaran_editor_tests PRIVATE TESSARAN_ARTEFACTS="${CMAKE_BINARY_DIR}/artefacts")
