# Golden outputs: the writer of the recordings, and the folder the test reads them from.
#
#   cmake --build build --target update-golden-outputs
#
# rewrites the recordings in the source tree (only for a deliberate change of the sound).
set(K307_GOLDEN_DIR ${CMAKE_CURRENT_SOURCE_DIR}/processor/golden)

add_executable(k307_write_golden_outputs ${PROJECT_SOURCE_DIR}/tools/WriteGoldenOutputs.cpp)
target_link_libraries(k307_write_golden_outputs PRIVATE k307_test_support)
set_target_properties(k307_write_golden_outputs PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

add_custom_target(update-golden-outputs
    COMMAND k307_write_golden_outputs ${K307_GOLDEN_DIR}
    COMMENT "Writing the golden outputs to ${K307_GOLDEN_DIR}"
    USES_TERMINAL)

if(TARGET processor_GoldenOutputTest)
    target_compile_definitions(processor_GoldenOutputTest PRIVATE K307_GOLDEN_DIR="${K307_GOLDEN_DIR}")
endif()
