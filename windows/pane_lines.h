#pragma once
// A pane of the main window as the engine sees it: its line list, its tip and its painting.

#include <memory>
#include <string>
#include <utility>

#include "engine/main_view.h"
#include "platform/forms/memo.h"

class MemoPaneLines final : public PaneLines {
 public:
  explicit MemoPaneLines(forms::TMemo*& memo) : memo_(memo) {}
  int Count() const override { return memo_->Lines().Count(); }
  void Append(std::string_view bytes, const AppendStyle& style) override {
    memo_->Lines().Append(bytes, style);
  }
  void AppendShared(std::shared_ptr<const std::string> text, int newest) override {
    memo_->Lines().Adopt(std::move(text), newest);
  }
  void AppendLazy(std::shared_ptr<const rtl::LazyLines> lines, int newest) override {
    memo_->Lines().AdoptLazy(std::move(lines), newest);
  }
  void DeleteOldest(int count) override { memo_->Lines().DeleteOldest(count); }
  void Clear() override { memo_->Lines().Clear(); }
  void Repaint() override { memo_->Repaint(); }
  std::string Hint() const override { return memo_->Hint(); }
  void SetHint(std::string_view hint) override { memo_->SetHint(hint); }

 private:
  forms::TMemo*& memo_;  // the window's own member, so it follows the control it names
};
