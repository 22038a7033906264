# Checks that the zip's programs carry no time of their own: the time stamp in
# each PE header is zero. The zip's own entries are dated by make_zip.cmake.
#   cmake -DSTAGE=<folder the zip was made from> -P check_zip.cmake
file(GLOB_RECURSE programs ${STAGE}/*.exe ${STAGE}/*.dll)
if(NOT programs)
  message(FATAL_ERROR "no program in ${STAGE}")
endif()
# Four bytes at offset as a little-endian number.
function(read_le32 path offset out)
  file(READ ${path} hex OFFSET ${offset} LIMIT 4 HEX)
  string(SUBSTRING ${hex} 0 2 b0)
  string(SUBSTRING ${hex} 2 2 b1)
  string(SUBSTRING ${hex} 4 2 b2)
  string(SUBSTRING ${hex} 6 2 b3)
  math(EXPR value "0x${b3}${b2}${b1}${b0}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()
foreach(program ${programs})
  read_le32(${program} 60 header)  # e_lfanew: where the PE header starts
  math(EXPR stamp_at "${header} + 8")
  read_le32(${program} ${stamp_at} stamp)
  if(NOT stamp EQUAL 0)
    message(FATAL_ERROR "${program} carries a link time (${stamp})")
  endif()
  message(STATUS "${program}: no link time")
endforeach()
