# The editor's views and their pure logic, against a real processor.
tessaran_add_test(tessaran_editor_tests SUPPORT juce FOLDER editor LIBS tessaran_editor tessaran_processor)
target_compile_definitions(tessaran_editor_tests PRIVATE JUCE_MODAL_LOOPS_PERMITTED=1)
