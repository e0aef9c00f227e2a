# Warnings for our own targets (not for the framework's module sources).
# No fast-math anywhere: engine output and exports must be identical in every build.
add_library(tessaran_warnings INTERFACE)
target_compile_options(tessaran_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
