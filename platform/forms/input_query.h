#pragma once
// InputQuery: a small modal box that asks for one line of text.

#include <string>

namespace forms {

// Shows `caption` as the title and `prompt` above an edit that starts with `value`. True when
// the user pressed OK; `value` then holds the text. Cancel leaves `value` unchanged.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

}  // namespace forms
