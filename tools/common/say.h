#pragma once
// The tools' messages: standard output, CR LF line ends as a DOS program
// writes them, so that VOR's teletype returns to column 1.

#include <string>

namespace vor::tools {

void Say(const std::string& line);

}  // namespace vor::tools
