#pragma once
// A name from an archive or a directory, made safe to print: a control
// character would otherwise reach the terminal and act (ESC ] sets the
// title, ESC [ 2 J clears the screen).

#include <string>
#include <string_view>

namespace vor::tools {

// `name` with every control character (00h to 1Fh and 7Fh) shown as \xNN.
std::string ShownName(std::string_view name);

}  // namespace vor::tools
