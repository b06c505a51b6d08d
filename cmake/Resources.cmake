# Embedded editor resources.
#
# Every PNG in resources/images and every TrueType font in resources/fonts is compiled into the plug-in
# (BinaryData.h, namespace BinaryData; a file "knob_pointer_93.png" becomes BinaryData::knob_pointer_93_png).
# The PNGs are committed, so a build never needs the generator; `regenerate_images` re-renders them with
# tools/generate_art.py (Debian's /usr/bin/python3 with python3-pil and python3-numpy).

set(K307_RESOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")
get_filename_component(K307_RESOURCE_ROOT "${K307_RESOURCE_ROOT}" ABSOLUTE)

file(GLOB K307_IMAGE_FILES CONFIGURE_DEPENDS "${K307_RESOURCE_ROOT}/resources/images/*.png")
file(GLOB K307_FONT_FILES CONFIGURE_DEPENDS "${K307_RESOURCE_ROOT}/resources/fonts/*.ttf")
list(SORT K307_IMAGE_FILES)
list(SORT K307_FONT_FILES)

juce_add_binary_data(K307_BinaryData
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${K307_IMAGE_FILES} ${K307_FONT_FILES})
set_target_properties(K307_BinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)
# JUCE's rule only depends on the list of file names; make a changed image or font regenerate the data too.
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_K307_BinaryData/JuceLibraryCode/BinaryData1.cpp"
    APPEND DEPENDS ${K307_IMAGE_FILES} ${K307_FONT_FILES})
target_link_libraries(K307 PRIVATE K307_BinaryData)

# The generator needs Pillow and numpy; Debian's interpreter has them, other pythons on PATH may not.
find_program(K307_ART_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT K307_ART_PYTHON)
    find_program(K307_ART_PYTHON NAMES python3)
endif()

if(K307_ART_PYTHON)
    add_custom_target(regenerate_images
        COMMAND "${K307_ART_PYTHON}" "${K307_RESOURCE_ROOT}/tools/generate_art.py"
        WORKING_DIRECTORY "${K307_RESOURCE_ROOT}"
        COMMENT "Rendering the editor images into resources/images (contact sheet in out/)"
        USES_TERMINAL
        VERBATIM)
endif()

# Reproducibility of the generator: renders a subset twice in separate processes and compares the bytes
# with each other and with the committed PNGs. The subset rotates from day to day and always holds an image of
# every generator module (generate_art.py --check; --check --all checks every image).  Registered at the end of the top-level directory, where
# BUILD_TESTING is known.
function(k307_add_resource_tests)
    if(BUILD_TESTING AND K307_ART_PYTHON)
        add_test(NAME resources_ImageGeneratorDeterminism
                 COMMAND "${K307_ART_PYTHON}" "${K307_RESOURCE_ROOT}/tools/generate_art.py" --check
                 WORKING_DIRECTORY "${K307_RESOURCE_ROOT}")
        set_tests_properties(resources_ImageGeneratorDeterminism PROPERTIES
            LABELS "resources_ImageGeneratorDeterminism"
            TIMEOUT 300)
        # Legibility of the committed images: key labels against their lamps, knob pointers in every frame,
        # no overlapping marks on the meter faces (reads the PNGs; renders nothing).
        add_test(NAME resources_ArtworkLegibility
                 COMMAND "${K307_ART_PYTHON}" "${K307_RESOURCE_ROOT}/tests/resources/artwork_legibility.py"
                 WORKING_DIRECTORY "${K307_RESOURCE_ROOT}")
        set_tests_properties(resources_ArtworkLegibility PROPERTIES
            LABELS "resources_ArtworkLegibility"
            TIMEOUT 120)
    endif()
endfunction()
cmake_language(DEFER CALL k307_add_resource_tests)
