# The version of the headers behind it is the installed package's.
include(/usr/share/cmake/CLI11/CLI11ConfigVersion.cmake)
