#include "tools/common/say.h"

#include <cstdio>

namespace vor::tools {

void Say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

}  // namespace vor::tools
