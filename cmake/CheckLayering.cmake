# Fails when a source file includes a header from a folder above its own.
# Layers, lowest first; folders on one line are peers and may not include each other:
#   platform <- service <- catalog <- install / news / update <- views <- app
# Usage: cmake -DSOURCE_ROOT=<source> -DSTAMP=<file> -P CheckLayering.cmake
set(rank_platform 0)
set(rank_service 1)
set(rank_catalog 2)
set(rank_install 3)
set(rank_news 3)
set(rank_update 3)
set(rank_views 4)
set(rank_app 5)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_ROOT}" "${SOURCE_ROOT}/*.h" "${SOURCE_ROOT}/*.cpp")
set(violations "")

foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" folder "${source}")
    if(NOT DEFINED rank_${folder})
        continue()
    endif()

    get_filename_component(source_dir "${SOURCE_ROOT}/${source}" DIRECTORY)
    file(STRINGS "${SOURCE_ROOT}/${source}" include_lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")

    foreach(line IN LISTS include_lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")

        # Resolved as the compiler does: beside the file first, then from the source root.
        if(EXISTS "${source_dir}/${included}")
            get_filename_component(target "${source_dir}/${included}" ABSOLUTE)
        else()
            get_filename_component(target "${SOURCE_ROOT}/${included}" ABSOLUTE)
        endif()

        file(RELATIVE_PATH target_relative "${SOURCE_ROOT}" "${target}")
        string(REGEX MATCH "^[^/]+" target_folder "${target_relative}")

        if(NOT DEFINED rank_${target_folder} OR target_folder STREQUAL folder)
            continue()
        endif()

        if(NOT rank_${target_folder} LESS rank_${folder})
            string(APPEND violations "\n  ${source} includes ${target_relative} (${folder} may use only lower layers)")
        endif()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "Include runs against the layers:${violations}")
endif()

file(TOUCH "${STAMP}")
