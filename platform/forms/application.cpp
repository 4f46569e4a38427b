#include "platform/forms/application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/qt_support.h"
#include "platform/forms/test_seams.h"
#include "platform/rtl/errors.h"

namespace forms {

TApplication* Application = nullptr;

std::string ApplicationTitleFrom(const std::string& programPath) {
  std::string name = programPath;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  for (std::size_t i = 1; i < name.size(); ++i) {
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}

namespace {

// What Qt says while it starts, held back until it is known whether it started.
std::vector<QString> startupMessages;
std::string noDisplayText;

// Qt ends a start without a window system with a fatal message and an abort (a core dump);
// the user gets one line and status 1 instead.
void StartupMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    startupMessages.push_back(message);
    return;
  }
  const std::string text =
      noDisplayText.empty() ? message.toLocal8Bit().toStdString() : noDisplayText;
  std::fprintf(stderr, "%s\n", text.c_str());
  _exit(1);
}

std::unique_ptr<QApplication> StartQt(int& argc, char** argv, std::string noDisplay) {
  noDisplayText = std::move(noDisplay);
  const QtMessageHandler previous = qInstallMessageHandler(StartupMessage);
  auto qt = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previous);
  for (const QString& message : startupMessages) qWarning("%s", qUtf8Printable(message));
  startupMessages.clear();
  return qt;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv, std::string noDisplayText)
    : qt_(StartQt(argc, argv, std::move(noDisplayText))),
      title_(ApplicationTitleFrom(argc > 0 ? argv[0] : "")) {
  Application = this;
  QApplication::setQuitOnLastWindowClosed(false);
  // The installed icon goes by the program's name, as the desktop entry names it; a program that
  // is not installed keeps the window system's default.
  QApplication::setWindowIcon(QIcon::fromTheme(QApplication::applicationName()));
}

TApplication::~TApplication() {
  ownedMainForm_.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::AdoptForm(TForm* form) {
  if (!mainForm_) {
    mainForm_ = form;
    ownedMainForm_.reset(form);
  }
  form->DoCreate();
}

void TApplication::Run() {
  if (!mainForm_) return;
  mainForm_->Show();
  QApplication::exec();
}

void SetMessageCheckIntervalForTesting(int milliseconds) {
  TApplication::checkIntervalMs_ = milliseconds;
}

void TApplication::LookForMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  lastLookMs_ = win32posix::CachedClockMs();
}

void TApplication::Terminate() { QCoreApplication::quit(); }

void TApplication::Post(std::function<void()> task) {
  // A queued call to an object of the main thread runs there, whoever queued it.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [this, task = std::move(task)] { Dispatch(task); },
      Qt::QueuedConnection);
}

void TApplication::Dispatch(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowException(std::runtime_error("Unknown exception"));
  }
}

namespace {

// A message box centred on the screen, not on the window that happens to be active.
class ScreenCentredBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // sizes the box (and would centre it on the active window)
    const QWidget* main = Application->MainForm() ? Application->MainForm()->Widget() : nullptr;
    const QScreen* screen =
        main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The box is not framed yet; the main window's frame is the best guess of the one it gets.
    QMargins frame;
    if (main && main->windowHandle()) frame = main->windowHandle()->frameMargins();
    const QSize outer = size().grownBy(frame);
    const QPoint centre = screen->availableGeometry().center();
    // The client area's own place: no window system has to guess at the frame.
    setGeometry(centre.x() - (outer.width() - 1) / 2 + frame.left(),
                centre.y() - (outer.height() - 1) / 2 + frame.top(), width(), height());
  }
};

void ShowBox(const MessageBoxShown& box) {
  if (MessageBoxHook()) {
    MessageBoxHook()(box);
    return;
  }
  ScreenCentredBox message(box.stopIcon ? QMessageBox::Critical : QMessageBox::NoIcon,
                           ShownQt(box.title), ShownLinesQt(box.text), QMessageBox::Ok);
  message.exec();
}

}  // namespace

void TApplication::ShowException(const std::exception& error) {
  try {
    ShowBox({title_, rtl::MessageWithFullStop(error.what()), true});
  } catch (...) {
    // The error box itself failed (out of memory): nothing left to tell the user with.
  }
}

void TApplication::MessageBox(const std::string& text) { ShowBox({title_, text, false}); }

namespace {

std::function<int(const QuestionShown&)> questionHook;

}  // namespace

void SetQuestionHookForTesting(std::function<int(const QuestionShown&)> hook) {
  questionHook = std::move(hook);
}

int TApplication::Ask(const std::string& text, const std::vector<std::string>& buttons,
                      int defaultButton) {
  if (questionHook) return questionHook({title_, text, buttons, defaultButton});
  ScreenCentredBox box(QMessageBox::Question, ShownQt(title_), ShownLinesQt(text));
  std::vector<QAbstractButton*> shown;
  for (const std::string& caption : buttons) {
    shown.push_back(box.addButton(ShownQt(caption), QMessageBox::ActionRole));
  }
  QPushButton* chosenByKeys = static_cast<QPushButton*>(shown.at(defaultButton));
  box.setDefaultButton(chosenByKeys);
  box.setEscapeButton(chosenByKeys);
  box.exec();
  const auto at = std::find(shown.begin(), shown.end(), box.clickedButton());
  return at == shown.end() ? defaultButton : static_cast<int>(at - shown.begin());
}

}  // namespace forms
