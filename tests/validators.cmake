# The public plug-in validators on the built bundles: pluginval at strictness 10 (editor tests included) on the
# VST3 bundle and on the LV2 bundle by its URI, in its fixed order and in the random orders of four seeds each,
# and Steinberg's VST 3 validator in its extensive mode. Each run is a test of its own with its log in
# build/tests/validators. The validators are looked for in the folder K307_VALIDATORS names (the environment
# variable when the build is configured, or the cache variable; relative paths from the project's root), which
# must hold them (a missing one fails its test), or else in ../shared/validators beside the project; without
# that folder the tests are left out and one skipped test says so. An instrumented build's bundles cannot load
# into the validators, so only the normal build has them.
set(K307_VALIDATORS_HELP "Folder of pluginval and the VST 3 validator (empty: ../shared/validators beside the project)")
if(DEFINED ENV{K307_VALIDATORS})
    set(K307_VALIDATORS "$ENV{K307_VALIDATORS}" CACHE PATH "${K307_VALIDATORS_HELP}" FORCE)
else()
    set(K307_VALIDATORS "" CACHE PATH "${K307_VALIDATORS_HELP}")
endif()
if(NOT K307_VALIDATORS STREQUAL "")
    get_filename_component(K307_VALIDATORS_DIR "${K307_VALIDATORS}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
    set(K307_VALIDATORS_REQUIRED TRUE)
else()
    get_filename_component(K307_VALIDATORS_DIR "${PROJECT_SOURCE_DIR}/../shared/validators" ABSOLUTE)
    set(K307_VALIDATORS_REQUIRED FALSE)
endif()

if(NOT K307_VALIDATORS_REQUIRED AND NOT (EXISTS "${K307_VALIDATORS_DIR}/pluginval"
                                         AND EXISTS "${K307_VALIDATORS_DIR}/vst3-validator"))
    set(K307_VALIDATORS_MISSING "plug-in validators not found in ${K307_VALIDATORS_DIR} (set K307_VALIDATORS): the validator tests are skipped")
    message(STATUS "${K307_VALIDATORS_MISSING}")
    add_test(NAME plugin_validators COMMAND sh -c "echo \"$0\"; exit 77" "${K307_VALIDATORS_MISSING}")
    set_tests_properties(plugin_validators PROPERTIES SKIP_RETURN_CODE 77 LABELS validators)
    return()
endif()

set(K307_VALIDATOR_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/scripts/run-validator.sh)
set(K307_VALIDATOR_LOGS ${CMAKE_BINARY_DIR}/tests/validators)
set(K307_VST3_BUNDLE "${K307_ARTEFACTS}/VST3/K307 Quiltane Tape.vst3")
set(K307_LV2_BUNDLE "${K307_ARTEFACTS}/LV2/K307 Quiltane Tape.lv2")
# Random orders that once found faults (a state restored behind an on/off parameter's back, the LV2 bypass).
set(K307_VALIDATOR_SEEDS 0x7b049ca 0x5bcb17f 0x408ccec 0x4931300)
# JUCE 7's LV2 host shows a restored parameter value only after the plug-in's next block, and pluginval's
# "Plugin state restoration" reads the values right after the restore, with no block between: no LV2 plug-in
# of that host passes it (LV2Host.HearsOfARestoredValueInTheNextBlock in formats_FormatHostTest shows it with
# a minimal plug-in). The LV2 runs leave that one test out; FormatHost.StateRoundTrip and
# FormatHost.BypassComesBackWithTheStateAndTheHostHearsOfIt check the LV2 state with a block between.
set(K307_LV2_LEFT_OUT "Plugin state restoration: JUCE 7's LV2 host shows a restored value only after the plug-in's next block")

function(k307_add_validator_test name)
    add_test(NAME ${name} COMMAND ${K307_VALIDATOR_SCRIPT} "${K307_VALIDATOR_LOGS}/${name}.log"
                                  "${K307_VALIDATORS_DIR}" ${ARGN})
    set_tests_properties(${name} PROPERTIES LABELS validators TIMEOUT 600)
endfunction()

k307_add_validator_test(pluginval_vst3 pluginval vst3 "${K307_VST3_BUNDLE}" -)
k307_add_validator_test(pluginval_lv2 pluginval lv2 "${K307_LV2_BUNDLE}" "${K307_LV2_URI}" - "${K307_LV2_LEFT_OUT}")
foreach(seed IN LISTS K307_VALIDATOR_SEEDS)
    k307_add_validator_test(pluginval_vst3_seed_${seed} pluginval vst3 "${K307_VST3_BUNDLE}" ${seed})
    k307_add_validator_test(pluginval_lv2_seed_${seed} pluginval lv2 "${K307_LV2_BUNDLE}" "${K307_LV2_URI}" ${seed}
                            "${K307_LV2_LEFT_OUT}")
endforeach()
k307_add_validator_test(vst3_validator vst3-validator "${K307_VST3_BUNDLE}")
