#pragma once
// A name from an archive or a directory, made safe to print: a control
// character would otherwise reach the terminal and act (ESC ] sets the
// title, ESC [ 2 J clears the screen).

#include <string>
#include <string_view>

namespace vor::tools {

// `name` with every control character shown as \xNN: 00h to 1Fh, 7Fh,
// and the C1 controls 80h to 9Fh, whether UTF-8 encoded or a byte alone.
std::string ShownName(std::string_view name);

}  // namespace vor::tools
