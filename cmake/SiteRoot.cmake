# The maker's web site root is compiled in; nothing at run time can change it.
set(ORVIK_SITE_ROOT "http://127.0.0.1:8750" CACHE STRING "Root URL of the maker's web site and hub service")

string(REGEX REPLACE "/+$" "" ORVIK_SITE_ROOT "${ORVIK_SITE_ROOT}")
include(${CMAKE_CURRENT_LIST_DIR}/SiteRootRule.cmake)
orvik_check_site_root("${ORVIK_SITE_ROOT}" "${CMAKE_BUILD_TYPE}")
