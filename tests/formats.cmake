# A host of our own built bundles. It compiles JUCE's plug-in hosting, which only this test executable enables.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)

add_executable(formats_FormatHostTest ${CMAKE_CURRENT_SOURCE_DIR}/formats/FormatHostTest.cpp)
target_compile_definitions(formats_FormatHostTest PRIVATE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_FLAC=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    K307_ARTEFACTS_DIR="$<TARGET_FILE_DIR:K307_Standalone>/..")
target_link_libraries(formats_FormatHostTest PRIVATE
    juce::juce_audio_processors
    juce::juce_audio_utils
    PNG::PNG
    JPEG::JPEG
    ZLIB::ZLIB
    juce::juce_recommended_config_flags
    GTest::gtest)
target_include_directories(formats_FormatHostTest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# The LV2 host library bundled with JUCE calls its callbacks through loosely typed function pointers, which
# clang's undefined-behaviour checker reports; that code is not ours.
if(K307_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(formats_FormatHostTest PRIVATE -fno-sanitize=function)
endif()
set_target_properties(formats_FormatHostTest PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(formats_FormatHostTest K307_VST3 K307_LV2)
gtest_discover_tests(formats_FormatHostTest
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES RUN_SERIAL TRUE TIMEOUT ${K307_TEST_TIMEOUT})

# The smallest LV2 plug-in that keeps a parameter in its state, in a bundle of its own: the format-host test
# shows with it what JUCE's LV2 host does with a restored value, whatever the plug-in.
set(K307_MINIMAL_LV2_BUNDLE ${CMAKE_BINARY_DIR}/tests/minimal-state.lv2)
add_library(minimal_state_lv2 MODULE ${CMAKE_CURRENT_SOURCE_DIR}/formats/minimal-lv2/MinimalStatePlugin.c)
set_target_properties(minimal_state_lv2 PROPERTIES
    PREFIX ""
    OUTPUT_NAME minimal-state
    LIBRARY_OUTPUT_DIRECTORY ${K307_MINIMAL_LV2_BUNDLE}
    C_VISIBILITY_PRESET hidden)
if(NOT K307_SANITIZE STREQUAL "" AND CMAKE_C_COMPILER_ID MATCHES "Clang")
    target_link_options(minimal_state_lv2 PRIVATE -Wl,-z,undefs)
endif()
set(MINIMAL_BINARY "minimal-state${CMAKE_SHARED_MODULE_SUFFIX}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/formats/minimal-lv2/manifest.ttl.in
               ${K307_MINIMAL_LV2_BUNDLE}/manifest.ttl @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/formats/minimal-lv2/minimal-state.ttl
               ${K307_MINIMAL_LV2_BUNDLE}/minimal-state.ttl COPYONLY)
add_dependencies(formats_FormatHostTest minimal_state_lv2)
target_compile_definitions(formats_FormatHostTest PRIVATE
    K307_LV2_URI="${K307_LV2_URI}"
    K307_MINIMAL_LV2_BUNDLE="${K307_MINIMAL_LV2_BUNDLE}")
