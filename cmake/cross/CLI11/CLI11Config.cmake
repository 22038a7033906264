# CLI11 (Debian's libcli11-dev) for the cross build.
include(${CMAKE_CURRENT_LIST_DIR}/../header_only_library.cmake)
zorit_header_only_library(CLI11::CLI11 CLI)
