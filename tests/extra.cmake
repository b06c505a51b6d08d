# libFuzzer targets (clang only). The state fuzzer hands arbitrary bytes to the processor's state restore.
#
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
#         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK307_SANITIZE=address -DK307_FUZZ_INSTRUMENT=ON
#   cmake --build build-fuzz --target fuzz_state_target
#   ctest --test-dir build-fuzz -R '^fuzz_state$' --output-on-failure
#
# K307_FUZZ_INSTRUMENT adds coverage instrumentation to the plug-in's shared code, so the fuzzer is guided by
# the code under test; it needs a sanitizer runtime (K307_SANITIZE=address) in every executable.

# The state tests restore the fuzzer's seeds, among them the inputs it once found.
if(TARGET processor_StateTest)
    target_compile_definitions(processor_StateTest PRIVATE
        K307_STATE_CORPUS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/state")
endif()

option(K307_FUZZ "Build the libFuzzer targets when the compiler is clang" ON)
option(K307_FUZZ_INSTRUMENT "Instrument the plug-in's shared code for coverage-guided fuzzing" OFF)
set(K307_FUZZ_SECONDS 60 CACHE STRING "Run time in seconds of each fuzz_* test")

if(K307_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT K307_SANITIZE STREQUAL "thread")
    if(K307_FUZZ_INSTRUMENT)
        if(NOT K307_SANITIZE STREQUAL "address")
            message(FATAL_ERROR "K307_FUZZ_INSTRUMENT needs -DK307_SANITIZE=address")
        endif()
        target_compile_options(K307 PRIVATE -fsanitize=fuzzer-no-link)
    endif()

    add_executable(fuzz_state_target ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/StateFuzzer.cpp)
    target_compile_options(fuzz_state_target PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_state_target PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_state_target PRIVATE k307_juce_usage)
    set_target_properties(fuzz_state_target PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

    # New inputs go to the build folder; the seeds in the source tree are only read.
    set(K307_FUZZ_STATE_CORPUS ${CMAKE_BINARY_DIR}/fuzz/state-corpus)
    file(MAKE_DIRECTORY ${K307_FUZZ_STATE_CORPUS})
    add_test(NAME fuzz_state
             COMMAND fuzz_state_target -max_total_time=${K307_FUZZ_SECONDS} -max_len=16384 -timeout=30
                     -rss_limit_mb=4096 -print_final_stats=1
                     ${K307_FUZZ_STATE_CORPUS} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/state
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    math(EXPR K307_FUZZ_TIMEOUT "${K307_FUZZ_SECONDS} + 120")
    set_tests_properties(fuzz_state PROPERTIES LABELS fuzz TIMEOUT ${K307_FUZZ_TIMEOUT})
endif()
