# What a Windows program with Qt loads at run time, gathered from the Qt built
# for Windows (scripts/build-qt-mingw) as Qt's deployment tool would: the DLLs
# beside the program, the plugins and the Russian translation of Qt's own
# dialogs in the folders that qt.conf names.

# Where Qt is (QT6_INSTALL_PREFIX), in whichever folder this is included.
find_package(Qt6 REQUIRED COMPONENTS Core)
set(ZORIT_QT_CONF ${CMAKE_CURRENT_LIST_DIR}/../packaging/windows/qt.conf)
# Qt's translations are the same files on every platform: the build machine's.
find_file(ZORIT_QTBASE_RU qtbase_ru.qm
          PATHS /usr/share/qt6/translations NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# Sets out_var to the list of "NAME=SOURCE" entries, NAME relative to the
# program's folder. TEST adds Qt Test and the offscreen platform the tests run
# on.
function(zorit_windows_qt_runtime out_var)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  set(qt ${QT6_INSTALL_PREFIX})
  set(modules Core Gui Widgets)
  set(platforms qwindows)
  if(ARG_TEST)
    list(APPEND modules Test)
    list(APPEND platforms qoffscreen)
  endif()
  set(files)
  foreach(module ${modules})
    list(APPEND files "Qt6${module}.dll=${qt}/bin/Qt6${module}.dll")
  endforeach()
  # The compiler's runtime, copied beside Qt's DLLs when Qt was built.
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    list(APPEND files "${dll}=${qt}/bin/${dll}")
  endforeach()
  foreach(platform ${platforms})
    list(APPEND files "plugins/platforms/${platform}.dll=${qt}/plugins/platforms/${platform}.dll")
  endforeach()
  list(APPEND files
       "plugins/styles/qwindowsvistastyle.dll=${qt}/plugins/styles/qwindowsvistastyle.dll"
       "plugins/imageformats/qico.dll=${qt}/plugins/imageformats/qico.dll"
       "translations/qtbase_ru.qm=${ZORIT_QTBASE_RU}"
       "qt.conf=${ZORIT_QT_CONF}")
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# Sets out_var to the COMMAND lines that copy each "NAME=SOURCE" entry to
# destination/NAME, its folder made first.
function(zorit_copy_entry_commands out_var destination)
  set(commands)
  foreach(entry ${ARGN})
    string(REPLACE "=" ";" parts ${entry})
    list(GET parts 0 name)
    list(GET parts 1 source)
    get_filename_component(folder ${destination}/${name} DIRECTORY)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
         COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${destination}/${name})
  endforeach()
  set(${out_var} ${commands} PARENT_SCOPE)
endfunction()

# Copies the runtime into the folder that target is built into, before target
# is linked (a test program is asked for its cases right after its link, and
# needs Qt's DLLs for that), so the program runs from the build folder under
# Wine as it does from the zip.
function(zorit_copy_windows_qt_runtime target)
  cmake_parse_arguments(ARG "TEST" "DESTINATION" "" ${ARGN})
  if(ARG_TEST)
    zorit_windows_qt_runtime(files TEST)
  else()
    zorit_windows_qt_runtime(files)
  endif()
  zorit_copy_entry_commands(commands ${ARG_DESTINATION} ${files})
  add_custom_target(${target}_qt_runtime ${commands} VERBATIM)
  add_dependencies(${target} ${target}_qt_runtime)
  set_target_properties(${target} PROPERTIES ZORIT_RUNTIME_DLLS ON)
endfunction()
