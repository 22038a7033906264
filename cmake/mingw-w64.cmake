# Cross build for 64-bit Windows with Debian's MinGW-w64, POSIX-threads
# flavour (the win32-threads flavour has no std::thread or std::mutex).
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Test programs run under Wine through wine-run beside this file, so CTest
# starts them as it would on Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZORIT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZORIT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZORIT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZORIT_MINGW_TRIPLET}-windres)

# Only the target's own folders are searched for libraries and headers; the
# build machine's programs are used as they are.
set(CMAKE_FIND_ROOT_PATH /usr/${ZORIT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No link time goes into a program's header, so the same sources give the
# same .exe. (Which programs carry the C++ runtime inside: the top
# CMakeLists.txt.)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")

# Libraries built for Windows into this machine's cache (scripts/build-qt-mingw,
# scripts/build-sqlite-mingw), given as CMAKE_PREFIX_PATH, are target folders
# too.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)

# The header-only libraries of the build machine, each through its own folder
# (see cross/header_only_library.cmake).
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/cross/nlohmann_json)
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/cross/CLI11)
