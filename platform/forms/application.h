#pragma once
// TApplication: the application object. It owns the Qt application, creates forms, runs the
// message loop, processes waiting messages and is the default error handler: every event this
// library dispatches runs through Dispatch, so no exception ever crosses Qt.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/types.h"
#include "platform/win32/cached_clock.h"

class QApplication;

namespace forms {

class TForm;

class TApplication {
 public:
  // Starts the Qt application. When no window system can be reached, the program ends with
  // status 1 after printing `noDisplayText` (Qt's own message when it is empty) as one line on
  // standard error, without Qt's abort.
  TApplication(int& argc, char** argv, std::string noDisplayText = {});
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  void Initialize() {}

  // Creates a form of class T; `reference` points to it before its OnCreate runs.
  // The first form created becomes the main form.
  template <class T, class... Args>
  void CreateForm(T*& reference, Args&&... args) {
    auto* form = new T(std::forward<Args>(args)...);
    reference = form;
    AdoptForm(form);
  }

  // Shows the main form and dispatches events until it has closed.
  void Run();
  // Handles every message waiting now, then returns. Looking costs system calls, so a call
  // returns at once while the millisecond of the previous look lasts: a message waits at most
  // 1 ms and one call. Inline: the receive loop calls it after every byte, and the clock it
  // reads then is a memory read.
  void ProcessMessages() {
    if (!MessagesDue()) return;
    LookForMessages();
  }
  // Runs `task` (through Dispatch) on the main thread at the message loop's next turn. May be
  // called from any thread; a task still waiting when the application ends never runs.
  void Post(std::function<void()> task);
  // Whether ProcessMessages would look now; while false it returns at once.
  bool MessagesDue() const { return win32posix::CachedClockMs() - lastLookMs_ >= checkIntervalMs_; }

  TForm* MainForm() const { return mainForm_; }
  // The program file's name without its folder, cut at its first dot, every letter after the
  // first in lower case.
  const std::string& Title() const { return title_; }

  // Runs `handler`; an exception escaping it goes to ShowException and the program goes on.
  void Dispatch(const std::function<void()>& handler) noexcept;
  // The default error handler: a box with the stop icon, one OK button, the title, and the
  // message with a full stop appended when its last character sorts after ".".
  void ShowException(const std::exception& error);
  // A plain box: one OK button, no icon, centred on the screen, titled with the title.
  void MessageBox(const std::string& text);
  // A question box with the question icon and the buttons `buttons` ("&" before an access key),
  // centred on the screen, titled with the title. Returns the index of the button chosen;
  // Enter, Esc and closing the box choose `defaultButton`.
  int Ask(const std::string& text, const std::vector<std::string>& buttons, int defaultButton);

  // Ends the message loop (the main form closed).
  void Terminate();

 private:
  void AdoptForm(TForm* form);
  void LookForMessages();
  friend void SetMessageCheckIntervalForTesting(int milliseconds);

  std::unique_ptr<QApplication> qt_;
  static inline std::int64_t checkIntervalMs_ = 1;
  std::int64_t lastLookMs_ = 0;
  std::string title_;
  TForm* mainForm_ = nullptr;
  std::unique_ptr<TForm> ownedMainForm_;
};

// The one application object, set by the TApplication constructor.
extern TApplication* Application;

// The title rule on its own: "/usr/bin/VOVAREDU.EXE" gives "Vovaredu".
std::string ApplicationTitleFrom(const std::string& programPath);

}  // namespace forms
