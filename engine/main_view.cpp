/*
 * Keeps a borrowed pointer to the one attached view; View() hands it out and aborts the process
 * while none is attached.
 */
#include "engine/main_view.h"

#include <cstdio>
#include <cstdlib>

namespace {

MainView* attached = nullptr;

}  // namespace

void AttachMainView(MainView& view) { attached = &view; }

// A view that is no longer the attached one leaves its successor in place.
void DetachMainView(MainView& view) {
  if (attached == &view) attached = nullptr;
}

MainView& View() {
  if (attached == nullptr) {
    std::fputs("vovaredu: the engine ran with no main view attached\n", stderr);
    std::abort();
  }
  return *attached;
}
