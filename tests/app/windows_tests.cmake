# The window under Wine, on the offscreen platform: its layout, and the work a
# technician does through COM ports that cmake/wine-run maps to simulated
# devices started for each test (a good device, one whose channel 2 is
# silent, and a port that is no serial line).
if(NOT (CMAKE_CROSSCOMPILING AND ZORIT_SIM))
  return()
endif()
include(${PROJECT_SOURCE_DIR}/cmake/windows_qt_runtime.cmake)

zorit_add_test(app_wine_tests
  SOURCES window_test_main.cpp window_layout_test.cpp window_on_com_port_test.cpp
          ../link/sim_ports.cpp
  LIBS window_driver
  PROPERTIES ENVIRONMENT "ZORIT_SIM_DEVICES=none:0 silent:2 zero-gas:1 dev-null" TIMEOUT 120
)
zorit_copy_windows_qt_runtime(app_wine_tests DESTINATION ${CMAKE_CURRENT_BINARY_DIR} TEST)

# The real window under Wine on an X server: types a COM port, connects,
# reads both parameter tables, polls once and leaves wine-window.png in this
# build folder. In a Wine prefix of its own, whose desktop is on that server.
add_executable(window_snapshot window_snapshot.cpp ../link/sim_ports.cpp)
target_link_libraries(window_snapshot PRIVATE app Qt6::Test)
zorit_warnings(window_snapshot)
zorit_copy_windows_qt_runtime(window_snapshot DESTINATION ${CMAKE_CURRENT_BINARY_DIR})
find_program(XVFB_RUN xvfb-run REQUIRED)
add_test(NAME window_under_wine_and_xvfb
  COMMAND ${XVFB_RUN} -a env ZORIT_SIM_DEVICES=none:0 ${CMAKE_CROSSCOMPILING_EMULATOR}
          --own-prefix $<TARGET_FILE:window_snapshot> ${CMAKE_CURRENT_BINARY_DIR}/wine-window.png
)
set_tests_properties(window_under_wine_and_xvfb PROPERTIES
                     RUN_SERIAL ON FIXTURES_REQUIRED "${ZORIT_WINE_FIXTURE}" TIMEOUT 120)
