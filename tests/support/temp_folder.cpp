/*
 * Gives a test a private directory that is the process's working directory for the object's
 * lifetime, and helpers to write, read and probe files. The constructor remembers the old
 * directory and enters the new one; the destructor leaves it before deleting it.
 * PlainOpenByOtherProgram tries RunAsNobody first and opens the file in this process when that
 * returns a negative value.
 */
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

TempFolder::TempFolder() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer)) previous_ = buffer;
  // mkdtemp overwrites the six X in place, so `pattern` holds the real name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "vovaredu-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // mkdtemp creates the directory with mode 0700, which would keep a child under uid 65534 out.
  chmod(path_.c_str(), 0777);
  if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

TempFolder::~TempFolder() {
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
    // nothing sensible to do in a destructor
  }
  // The error_code overloads report filesystem failures here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  // Restore write bits that tests took away, so everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    chmod(it->path().c_str(), 0777);
  }
  std::filesystem::remove_all(path_, ignored);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

int PlainOpenByOtherProgram(const std::string& path) {
  chmod(path.c_str(), 0666);
  const auto openAndClose = [](const std::string& name) {
    const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) _exit(errno);
    close(fd);
    _exit(0);
  };
  const int status = RunAsNobody(openAndClose, path);
  if (status >= 0) return status;
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

int RunAsNobody(void (*body)(const std::string&), const std::string& argument) {
  if (geteuid() != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The group must go first: once setuid has given up root, setgid would be refused.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    body(argument);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 98 marks a child that did not exit normally, such as one killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

}  // namespace testing_support
