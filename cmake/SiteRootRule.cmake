# Only a Debug build may talk to a site root that is neither HTTPS nor loopback: every
# other build (Release, RelWithDebInfo, MinSizeRel, none) could reach users.
function(orvik_check_site_root root build_type)
    if(build_type STREQUAL "Debug")
        return()
    endif()
    if(NOT root MATCHES "^https://" AND NOT root MATCHES "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?$")
        message(FATAL_ERROR "Only a Debug build may use a site root that is neither HTTPS nor loopback: ${root}")
    endif()
endfunction()
