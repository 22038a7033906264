# Packs the files of a folder into a zip that the same files always make byte
# for byte: entries in sorted order, every file dated 2000-01-01 00:00 UTC, and
# no extra fields (they would carry the files' access and change times).
#   cmake -DFOLDER=<name> -DZIP=<zip> -P make_zip.cmake   (run beside FOLDER)
find_program(ZIP_PROGRAM zip REQUIRED)
find_program(TOUCH_PROGRAM touch REQUIRED)
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_BINARY_DIR} ${FOLDER}/*)
list(SORT entries)
list(JOIN entries "\n" listed)
file(WRITE ${ZIP}.files "${listed}\n")
file(REMOVE ${ZIP})
execute_process(COMMAND ${TOUCH_PROGRAM} -d 2000-01-01T00:00:00Z ${entries} RESULT_VARIABLE failed)
if(NOT failed)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -q -X -D -@ ${ZIP}
    INPUT_FILE ${ZIP}.files
    RESULT_VARIABLE failed)
endif()
file(REMOVE ${ZIP}.files)
if(failed)
  message(FATAL_ERROR "could not make ${ZIP}")
endif()
