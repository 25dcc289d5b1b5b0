# The maker's Ed25519 update key (64 hex digits) that every update package must be signed
# with. The application embeds it; without one the hub never stages an update.
set(ORVIK_UPDATE_PUBLIC_KEY "" CACHE STRING "Public half of the maker's update key, 64 hex digits")

string(STRIP "${ORVIK_UPDATE_PUBLIC_KEY}" ORVIK_UPDATE_PUBLIC_KEY)
string(TOLOWER "${ORVIK_UPDATE_PUBLIC_KEY}" ORVIK_UPDATE_PUBLIC_KEY)
if(NOT ORVIK_UPDATE_PUBLIC_KEY STREQUAL "" AND NOT ORVIK_UPDATE_PUBLIC_KEY MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "ORVIK_UPDATE_PUBLIC_KEY must be 64 hex digits")
endif()
string(LENGTH "${ORVIK_UPDATE_PUBLIC_KEY}" orvik_update_key_length)
if(NOT orvik_update_key_length EQUAL 0 AND NOT orvik_update_key_length EQUAL 64)
    message(FATAL_ERROR "ORVIK_UPDATE_PUBLIC_KEY must be 64 hex digits")
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND orvik_update_key_length EQUAL 0)
    message(FATAL_ERROR "A release build needs ORVIK_UPDATE_PUBLIC_KEY")
endif()
