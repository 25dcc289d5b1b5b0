# One build tree per sanitizer: ORVIK_SANITIZE=address (with UBSan) or thread.
set(ORVIK_SANITIZE "" CACHE STRING "Sanitizer for the whole tree: empty, address or thread")

if(ORVIK_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(ORVIK_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT ORVIK_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ORVIK_SANITIZE must be empty, address or thread")
endif()

# The address tree built with clang also holds the fuzz targets (fuzz/). Every object is
# compiled with libFuzzer's coverage hooks, so the fuzzer is guided by the parsers' own
# branches (and JUCE's), not only by the target's; programs without libFuzzer get the
# sanitizer runtime's empty hooks.
if(ORVIK_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(ORVIK_FUZZ ON)
    add_compile_options(-fsanitize=fuzzer-no-link)
else()
    set(ORVIK_FUZZ OFF)
endif()
