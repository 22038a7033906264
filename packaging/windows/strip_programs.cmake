# Strips every program and DLL of the zip's folder, with the time in each PE
# header set to zero, so the same files make the same zip.
#   cmake -DSTRIP=<strip> -DSTAGE=<folder> -P strip_programs.cmake
file(GLOB_RECURSE programs ${STAGE}/*.exe ${STAGE}/*.dll)
foreach(program ${programs})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${STRIP} ${program}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not strip ${program}")
  endif()
endforeach()
