# The meter link block (MedidoresBlock.h/.cpp): the shared memory in which the main
# side and every meter meet, a small library of its own on the standard library and
# platform/. The processor (its records hold the block's command), the balance
# library and the meter link it. Defined before the processor, so that every build
# with the processor has it (the fuzzing build ends after the processor).
add_library(tessaran_medidores_block STATIC ${CMAKE_CURRENT_LIST_DIR}/MedidoresBlock.cpp)
target_include_directories(tessaran_medidores_block PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(tessaran_medidores_block PUBLIC tessaran_platform PRIVATE tessaran_warnings)
