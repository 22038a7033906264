# nlohmann/json (Debian's nlohmann-json3-dev) for the cross build.
include(${CMAKE_CURRENT_LIST_DIR}/../header_only_library.cmake)
zorit_header_only_library(nlohmann_json::nlohmann_json nlohmann)
