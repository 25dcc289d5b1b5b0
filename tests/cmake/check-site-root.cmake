# cmake -DROOT=<url> -DBUILD_TYPE=<type> -P check-site-root.cmake: fails as a configure would.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/SiteRootRule.cmake)
orvik_check_site_root("${ROOT}" "${BUILD_TYPE}")
