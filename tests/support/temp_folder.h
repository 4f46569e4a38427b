#pragma once
// A fresh temporary folder per test, made the working directory while the test runs.

#include <string>

namespace testing_support {

class TempFolder {
 public:
  TempFolder();   // creates the folder and changes into it
  ~TempFolder();  // changes back and removes the folder with everything in it
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
};

// Small file helpers for tests.
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool PathExists(const std::string& path);

// Runs `body` in a child process under the uid of "nobody" (only possible as root); returns the
// child's exit status, or -1 when privileges cannot be dropped here.
int RunAsNobody(void (*body)(const std::string&), const std::string& argument);

// Opens `path` with a plain open() (no lock of any kind) and closes it again, as another program
// without root's privilege would: in a child under "nobody" when the test runs as root, else in
// this process. Makes `path` readable and writable for everyone first. Returns 0 or the errno.
int PlainOpenByOtherProgram(const std::string& path);

}  // namespace testing_support
