#include "engine/sent_history.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "engine/user_options.h"
#include "platform/forms/std_controls.h"
#include "windows/Unit1.h"

namespace {

// The history index the edit line shows; History.size() while it shows the typed text.
std::size_t shown = 0;
bool walking = false;
std::string typed;  // the edit line's text when the walk began

void Show(std::size_t index) {
  const std::vector<std::string>& history = UserOptions.History;
  if (!walking) {
    typed = Form1->Edit1->Text();
    walking = true;
  }
  shown = index;
  Form1->Edit1->SetText(index < history.size() ? history[index] : typed);
}

std::size_t Shown() { return walking ? shown : UserOptions.History.size(); }

}  // namespace

void ShowOlderSentLine() {
  const std::size_t at = std::min(Shown(), UserOptions.History.size());
  if (at == 0) return;
  Show(at - 1);
}

void ShowNewerSentLine() {
  const std::size_t at = Shown();
  if (at >= UserOptions.History.size()) return;
  Show(at + 1);
}

void RestartHistoryWalk() {
  walking = false;
  typed.clear();
}
