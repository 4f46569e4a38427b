// main() of the GUI tests: real widgets on Qt's offscreen platform.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/forms/application.h"
#include "platform/forms/test_seams.h"

int main(int argc, char** argv) {
  // The 0 keeps a value that is already set, so the caller can choose another platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string runtime = "/tmp/vovaredu-xdg-" + std::to_string(getuid());
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
  mkdir(runtime.c_str(), 0700);
  // GoogleTest takes its own flags out of argv before the application reads the rest.
  testing::InitGoogleTest(&argc, argv);
  forms::TApplication application(argc, argv);
  forms::SetMessageCheckIntervalForTesting(0);
  return RUN_ALL_TESTS();
}
