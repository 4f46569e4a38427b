find_package(Qt6 REQUIRED COMPONENTS Test)

vovaredu_test(forms_tests GUI SOURCES
  platform/forms/pane_text_test.cpp
  platform/forms/form_test.cpp
  platform/forms/controls_test.cpp
  LIBS forms Qt6::Widgets Qt6::Test)
