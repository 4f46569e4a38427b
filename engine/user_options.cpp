#include "engine/user_options.h"

#include "platform/forms/user_options.h"

TUserOptions UserOptions{};

void LoadUserOptions() {
  const TUserOptions defaults{};
  UserOptions.Reconnect = forms::ReadBoolOption("Reconnect", defaults.Reconnect);
}

bool SaveUserOptions() { return forms::WriteBoolOption("Reconnect", UserOptions.Reconnect); }
