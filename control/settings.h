#pragma once
// The nine configuration values, in the order of VOR.CFG. Every one is a
// text: "Yes", "No", the empty text or a file name, and every reader
// compares exactly, so any other text counts as the opposite.

#include <string>

namespace vor {

struct Settings {
  std::string AddComment;
  std::string CommentFile;
  std::string UseScan;
  std::string SkipMemCheck;  // holds the opposite of the user's answer
  std::string ScanAll;
  std::string SkipReport;  // holds the opposite of the user's answer
  std::string AllowSound;
  std::string UseDefaultNull;
  std::string AltNullFile;
};

}  // namespace vor
