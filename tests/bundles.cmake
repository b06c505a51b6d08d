# Checks on the built plug-in bundles and the Standalone application.
set(K307_ARTEFACTS "$<TARGET_FILE_DIR:K307_Standalone>/..")

add_test(NAME bundles_exist
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-bundles.sh "${K307_ARTEFACTS}"
                 "${PROJECT_SOURCE_DIR}/resources/images")

if(K307_XVFB_RUN)
    add_test(NAME standalone_starts
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/standalone-starts.sh $<TARGET_FILE:K307_Standalone>)
    # The editor in a real window, judged by a screenshot (saved next to the editor tests' snapshots).
    add_test(NAME standalone_shows_editor
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/standalone-shows-editor.sh $<TARGET_FILE:K307_Standalone>
                     ${PROJECT_SOURCE_DIR}/resources/images ${CMAKE_BINARY_DIR}/tests/snapshots)
    set_tests_properties(standalone_shows_editor PROPERTIES TIMEOUT 60)
    # The preset browser driven with real X events: open, load a preset by a click, move it by a drag.
    add_test(NAME standalone_browses_presets
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/standalone-browses-presets.sh $<TARGET_FILE:K307_Standalone>
                     ${PROJECT_SOURCE_DIR}/resources/images ${CMAKE_BINARY_DIR}/tests/snapshots)
    set_tests_properties(standalone_browses_presets PROPERTIES TIMEOUT 90)
    # Its operations the same way: "Save as" with a typed name, "Rename", "Delete" into the trash.
    add_test(NAME standalone_operates_presets
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/standalone-browses-presets.sh $<TARGET_FILE:K307_Standalone>
                     ${PROJECT_SOURCE_DIR}/resources/images ${CMAKE_BINARY_DIR}/tests/snapshots operate)
    set_tests_properties(standalone_operates_presets PROPERTIES TIMEOUT 90)
    # The editor's menu driven with real X events: about card, VU theme, a missing guide, the preset folder.
    add_test(NAME standalone_uses_menu
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/standalone-uses-menu.sh $<TARGET_FILE:K307_Standalone>
                     ${PROJECT_SOURCE_DIR}/resources/images ${CMAKE_BINARY_DIR}/tests/snapshots)
    set_tests_properties(standalone_uses_menu PROPERTIES TIMEOUT 90)
    # With a running audio device (ALSA's null device) the deck plays unless the input is muted; the window
    # gives the window manager its size limits.
    add_test(NAME standalone_follows_device
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/standalone-follows-device.sh $<TARGET_FILE:K307_Standalone>
                     ${PROJECT_SOURCE_DIR}/resources/images ${CMAKE_BINARY_DIR}/tests/snapshots)
    set_tests_properties(standalone_follows_device PROPERTIES TIMEOUT 90)
endif()

find_program(K307_JALV jalv)
find_program(K307_JACKD jackd)
if(K307_JALV AND K307_JACKD)
    add_test(NAME lv2_loads_in_jalv
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/lv2-loads-in-jalv.sh "${K307_ARTEFACTS}/LV2" "${K307_LV2_URI}")
    set_tests_properties(lv2_loads_in_jalv PROPERTIES RUN_SERIAL TRUE)
endif()

# Ardour, headless on its dummy backend, with both plug-in formats (skipped when ardour7-lua is missing). An
# instrumented bundle cannot load into Ardour, so only the normal build runs it.
if(K307_SANITIZE STREQUAL "")
    add_test(NAME ardour_smoke
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/ardour-smoke.sh "${K307_ARTEFACTS}" "${K307_LV2_URI}")
    # Alone: Ardour's dummy backend runs in real time, and a machine busy with the other tests can leave its
    # takes unwritten for longer than the script waits.
    set_tests_properties(ardour_smoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
endif()
