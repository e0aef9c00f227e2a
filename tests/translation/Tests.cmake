# The translation layer alone: the table, the language choice (the stored setting and
# the locale variables) and the framework's own texts.
tessaran_add_test(tessaran_translation_tests SUPPORT juce FOLDER translation LIBS tessaran_translation)
