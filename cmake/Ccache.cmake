# Use ccache when it is installed. The time macros of the framework and the
# fresh clone that CI builds in are handled by the environment set in scripts/.
find_program(TESSARAN_CCACHE ccache)
if(TESSARAN_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${TESSARAN_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${TESSARAN_CCACHE}")
endif()
