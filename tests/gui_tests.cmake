find_package(Qt6 REQUIRED COMPONENTS Test)

vovaredu_test(forms_tests GUI SOURCES
  platform/forms/pane_text_test.cpp
  platform/forms/form_test.cpp
  platform/forms/controls_test.cpp
  LIBS forms Qt6::Widgets Qt6::Test)

add_library(main_window_fixture STATIC support/main_window_fixture.cpp)
target_link_libraries(main_window_fixture PUBLIC test_support windows engine GTest::gtest)

vovaredu_test(engine_tests SOURCES
  engine/settings_test.cpp
  engine/cmdline_test.cpp
  LIBS engine windows)

vovaredu_test(window_tests GUI SOURCES
  windows/main_window_test.cpp
  engine/connection_test.cpp
  engine/receive_test.cpp
  engine/transmit_test.cpp
  windows/settings_dialog_test.cpp
  engine/fault_test.cpp
  LIBS main_window_fixture Qt6::Widgets Qt6::Test)

# The soak runs for a minute in real time; its own binary lets the rest run beside it.
vovaredu_test(soak_tests GUI SOURCES engine/soak_test.cpp
  LIBS main_window_fixture Qt6::Widgets Qt6::Test)
