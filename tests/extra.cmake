# libFuzzer targets (clang only). fuzz_state_parse_target runs the text path of a state restore alone (blob,
# XML, numbers, parameter values) and is fast; fuzz_state_target hands the bytes to the processor's whole
# restore. The fuzz_state_parse test runs first, in several processes, and minimises the corpus it grew;
# fuzz_state then starts from that corpus. fuzz_settings_target reads any bytes as the preset manager's
# settings file (the favourites), from seeds of its own. Each prints the number of executions (ctest -V
# shows it).
#
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
#         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK307_SANITIZE=address -DK307_FUZZ_INSTRUMENT=ON
#   cmake --build build-fuzz --target fuzz_state_parse_target fuzz_state_target fuzz_settings_target
#   ctest --test-dir build-fuzz -L fuzz -V
#
# K307_FUZZ_INSTRUMENT adds coverage instrumentation to the plug-in's shared code, so the fuzzer is guided by
# the code under test; it needs a sanitizer runtime (K307_SANITIZE=address) in every executable.

# The state tests restore the fuzzer's seeds, among them the inputs it once found.
if(TARGET processor_StateTest)
    target_compile_definitions(processor_StateTest PRIVATE
        K307_STATE_CORPUS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/state")
endif()
# The settings-file tests read the seeds of the settings fuzzer (damaged files among them).
foreach(target presets_PresetSettingsFileTest editor_browser_MPresetManagerTest)
    if(TARGET ${target})
        target_compile_definitions(${target} PRIVATE
            K307_SETTINGS_CORPUS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/settings")
    endif()
endforeach()

option(K307_FUZZ "Build the libFuzzer targets when the compiler is clang" ON)
option(K307_FUZZ_INSTRUMENT "Instrument the plug-in's shared code for coverage-guided fuzzing" OFF)
set(K307_FUZZ_SECONDS 60 CACHE STRING "Run time in seconds of the fuzz_state test")
set(K307_FUZZ_PARSE_SECONDS 120 CACHE STRING "Run time in seconds of the fuzz_state_parse test")
set(K307_FUZZ_SETTINGS_SECONDS 60 CACHE STRING "Run time in seconds of the fuzz_settings test")
cmake_host_system_information(RESULT K307_LOGICAL_CORES QUERY NUMBER_OF_LOGICAL_CORES)
if(K307_LOGICAL_CORES LESS 2)
    set(K307_LOGICAL_CORES 2)
elseif(K307_LOGICAL_CORES GREATER 8)
    set(K307_LOGICAL_CORES 8)
endif()
set(K307_FUZZ_PROCESSES ${K307_LOGICAL_CORES} CACHE STRING "Processes of the fuzz_state_parse test")

if(K307_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT K307_SANITIZE STREQUAL "thread")
    if(K307_FUZZ_INSTRUMENT)
        if(NOT K307_SANITIZE STREQUAL "address")
            message(FATAL_ERROR "K307_FUZZ_INSTRUMENT needs -DK307_SANITIZE=address")
        endif()
        target_compile_options(K307 PRIVATE -fsanitize=fuzzer-no-link)
    endif()

    foreach(target fuzz_state_target fuzz_state_parse_target fuzz_settings_target)
        if(target STREQUAL "fuzz_state_target")
            add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/StateFuzzer.cpp)
        elseif(target STREQUAL "fuzz_state_parse_target")
            add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/StateParseFuzzer.cpp)
        else()
            add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/SettingsFileFuzzer.cpp)
        endif()
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        target_link_libraries(${target} PRIVATE k307_juce_usage)
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    endforeach()

    # New inputs go to the build folder; the seeds in the source tree are only read. A few seconds per input
    # at most: an input that takes longer is a finding (a hang).
    set(K307_FUZZ_STATE_CORPUS ${CMAKE_BINARY_DIR}/fuzz/state-corpus)
    file(MAKE_DIRECTORY ${K307_FUZZ_STATE_CORPUS})
    set(K307_FUZZ_OPTIONS -max_len=16384 -timeout=5 -rss_limit_mb=2048)

    # The whole restore is slower and needs more memory: fewer processes.
    set(K307_FUZZ_STATE_PROCESSES ${K307_FUZZ_PROCESSES})
    if(K307_FUZZ_STATE_PROCESSES GREATER 4)
        set(K307_FUZZ_STATE_PROCESSES 4)
    endif()

    foreach(test fuzz_state_parse fuzz_state)
        if(test STREQUAL "fuzz_state_parse")
            set(processes ${K307_FUZZ_PROCESSES})
            set(seconds ${K307_FUZZ_PARSE_SECONDS})
            set(afterwards minimise)
        else()
            set(processes ${K307_FUZZ_STATE_PROCESSES})
            set(seconds ${K307_FUZZ_SECONDS})
            set(afterwards keep)
        endif()
        add_test(NAME ${test}
                 COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/run-fuzzer.sh ${test} ${CMAKE_BINARY_DIR}/fuzz/${test}
                         ${processes} ${afterwards}
                         ${K307_FUZZ_STATE_CORPUS} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/state
                         $<TARGET_FILE:${test}_target> -max_total_time=${seconds} ${K307_FUZZ_OPTIONS})
        math(EXPR timeout "${seconds} + 180")
        set_tests_properties(${test} PROPERTIES LABELS fuzz TIMEOUT ${timeout} PROCESSORS ${processes}
                                                RESOURCE_LOCK fuzz_state_corpus)
    endforeach()
    set_tests_properties(fuzz_state PROPERTIES DEPENDS fuzz_state_parse)

    # The settings file: its own corpus, grown from its seeds (among them the damaged files that JUCE's parser
    # never returns from), minimised afterwards so that the corpus stays small from run to run.
    set(K307_FUZZ_SETTINGS_CORPUS ${CMAKE_BINARY_DIR}/fuzz/settings-corpus)
    file(MAKE_DIRECTORY ${K307_FUZZ_SETTINGS_CORPUS})
    add_test(NAME fuzz_settings
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/run-fuzzer.sh fuzz_settings ${CMAKE_BINARY_DIR}/fuzz/fuzz_settings
                     ${K307_FUZZ_PROCESSES} minimise
                     ${K307_FUZZ_SETTINGS_CORPUS} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/settings
                     $<TARGET_FILE:fuzz_settings_target> -max_total_time=${K307_FUZZ_SETTINGS_SECONDS}
                     ${K307_FUZZ_OPTIONS})
    math(EXPR timeout "${K307_FUZZ_SETTINGS_SECONDS} + 180")
    set_tests_properties(fuzz_settings PROPERTIES LABELS fuzz TIMEOUT ${timeout} PROCESSORS ${K307_FUZZ_PROCESSES})
endif()
