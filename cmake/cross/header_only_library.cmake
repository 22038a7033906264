# A header-only library of the build machine (Debian's, under /usr/include)
# for a cross build. The target compiler must not see the rest of
# /usr/include, whose headers belong to the build machine's C library, so the
# library's one folder is linked into a folder of its own in the build tree
# and only that folder is put on the include path.
function(zorit_header_only_library target header_folder)
  set(include_dir ${CMAKE_BINARY_DIR}/cross-include/${header_folder})
  file(MAKE_DIRECTORY ${include_dir})
  if(NOT EXISTS ${include_dir}/${header_folder})
    file(CREATE_LINK /usr/include/${header_folder} ${include_dir}/${header_folder} SYMBOLIC)
  endif()
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${include_dir})
  endif()
endfunction()
