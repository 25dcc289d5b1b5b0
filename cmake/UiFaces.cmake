# The hub's UI faces on Linux: Noto Sans CJK SC with the vertical proportions of the Latin
# default face, derived at build time from Debian's packages (tools/derive-ui-face.py) and
# placed inside the bundle folder beside Debian's licence text. Nothing of them is committed.

# The bundle folder the application is built into; the platform table names the files inside it.
set(ORVIK_UI_FACES_BUNDLE "${CMAKE_BINARY_DIR}/OrvikPluginHub.app")

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

set(ORVIK_NOTO_CJK_DIR "/usr/share/fonts/opentype/noto" CACHE PATH "Folder of Debian's NotoSansCJK-*.ttc (fonts-noto-cjk)")
set(ORVIK_NOTO_CJK_SC_INDEX 2 CACHE STRING "Index of the Simplified Chinese face in Debian's Noto Sans CJK collections")
set(ORVIK_NOTO_CJK_LICENCE "/usr/share/doc/fonts-noto-cjk/copyright" CACHE FILEPATH "Debian's copyright and licence text of fonts-noto-cjk")
set(ORVIK_LATIN_FACE "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH
    "The Latin face JUCE picks as default sans-serif here (fonts-dejavu-core), whose proportions the UI faces take")

# The system's interpreter, which has Debian's python3-fonttools, whatever python3 comes first on PATH.
find_program(ORVIK_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
execute_process(COMMAND "${ORVIK_SYSTEM_PYTHON}" -c "import fontTools" RESULT_VARIABLE orvik_fonttools_missing OUTPUT_QUIET ERROR_QUIET)
if(orvik_fonttools_missing)
    message(FATAL_ERROR "${ORVIK_SYSTEM_PYTHON} has no fontTools: run tools/setup.sh (python3-fonttools)")
endif()

set(orvik_ui_faces_dir "${ORVIK_UI_FACES_BUNDLE}/Contents/Resources/fonts")
set(orvik_ui_faces_script "${CMAKE_SOURCE_DIR}/tools/derive-ui-face.py")
set(orvik_ui_faces_outputs "${orvik_ui_faces_dir}/NotoSansCJK-copyright.txt")

foreach(weight Regular Bold)
    set(collection "${ORVIK_NOTO_CJK_DIR}/NotoSansCJK-${weight}.ttc")
    set(face "${orvik_ui_faces_dir}/HubSansCJKSC-${weight}.otf")
    # Written beside and renamed, so an interrupted run never leaves a face that looks current.
    add_custom_command(OUTPUT "${face}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${orvik_ui_faces_dir}"
        COMMAND "${ORVIK_SYSTEM_PYTHON}" "${orvik_ui_faces_script}" "${collection}" ${ORVIK_NOTO_CJK_SC_INDEX}
                "${ORVIK_LATIN_FACE}" "Hub Sans CJK SC" "${face}.part" "${CMAKE_SOURCE_DIR}/.cache/ui-faces"
        COMMAND ${CMAKE_COMMAND} -E rename "${face}.part" "${face}"
        DEPENDS "${collection}" "${ORVIK_LATIN_FACE}" "${orvik_ui_faces_script}"
        COMMENT "Deriving the ${weight} UI face from Noto Sans CJK SC"
        VERBATIM)
    list(APPEND orvik_ui_faces_outputs "${face}")
endforeach()

add_custom_command(OUTPUT "${orvik_ui_faces_dir}/NotoSansCJK-copyright.txt"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${orvik_ui_faces_dir}"
    COMMAND ${CMAKE_COMMAND} -E copy "${ORVIK_NOTO_CJK_LICENCE}" "${orvik_ui_faces_dir}/NotoSansCJK-copyright.txt"
    DEPENDS "${ORVIK_NOTO_CJK_LICENCE}"
    COMMENT "Copying the licence of the UI faces"
    VERBATIM)

add_custom_target(orvik_ui_faces ALL DEPENDS ${orvik_ui_faces_outputs})
