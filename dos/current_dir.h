#pragma once
// The current drive and directory as text, and character stripping.

#include <string>
#include <string_view>

namespace vor::dos {

// "C:"
std::string CurrentDrive();
// "C:\" at a root, "C:\WORK\ZIPS" below it; "" for a drive that does not
// exist. Only the first character of `drive` counts; "" is the current.
std::string CurrentDir(std::string_view drive);
// `text` without any character that occurs in `set`.
std::string StripChars(std::string_view text, std::string_view set);

}  // namespace vor::dos
