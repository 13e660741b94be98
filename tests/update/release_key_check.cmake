# The configuration's release key check on its own: cmake -DKEY=<key> -P release_key_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../update/release_key.cmake)
console_check_release_key("${KEY}")
