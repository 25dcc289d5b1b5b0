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
