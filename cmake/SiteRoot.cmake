# The maker's web site root is compiled in; nothing at run time can change it.
set(ORVIK_SITE_ROOT "http://127.0.0.1:8750" CACHE STRING "Root URL of the maker's web site and hub service")

string(REGEX REPLACE "/+$" "" ORVIK_SITE_ROOT "${ORVIK_SITE_ROOT}")
if(CMAKE_BUILD_TYPE STREQUAL "Release")
    if(NOT ORVIK_SITE_ROOT MATCHES "^https://" AND NOT ORVIK_SITE_ROOT MATCHES "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?$")
        message(FATAL_ERROR "A release build needs an HTTPS site root (or a loopback one): ${ORVIK_SITE_ROOT}")
    endif()
endif()
