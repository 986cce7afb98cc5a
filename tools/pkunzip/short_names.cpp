#include "tools/pkunzip/short_names.h"

#include <cstring>

#include "host/dos/dos_names.h"

namespace vor::tools {

namespace {

bool DosAllows(unsigned char c) {
  if (c <= ' ' || c >= 0x7F) return false;
  return std::strchr("<>|\"+=;,[]*?/\\:.", c) == nullptr;
}

std::string Clean(std::string_view s) {
  std::string out;
  for (char c : vor::host::UpperDos(s)) out += DosAllows(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

}  // namespace

std::string DosComponent(std::string_view name) {
  size_t dot = name.rfind('.');
  std::string_view basis = name, ext;
  if (dot != std::string_view::npos && dot > 0) {
    basis = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  std::string b = Clean(basis.substr(0, 8)), e = Clean(ext.substr(0, 3));
  if (b.empty()) b = "_";
  return e.empty() ? b : b + "." + e;
}

std::string ShortNames::Fresh(Directory& dir, std::string name) {
  if (dir.taken.insert(name).second) return name;
  // Numbering resumes where the last clash on this name stopped, so a
  // thousand clashing names try about a thousand candidates, not a million.
  int& n = dir.next.try_emplace(name, 1).first->second;
  size_t dot = name.find('.');
  std::string basis = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot);
  for (;; ++n) {
    std::string tail = "~" + std::to_string(n);
    std::string candidate = basis.substr(0, tail.size() < 8 ? 8 - tail.size() : 0) + tail + ext;
    if (dir.taken.insert(candidate).second) {
      ++n;
      return candidate;
    }
  }
}

std::string ShortNames::Map(const std::vector<std::string>& components, bool is_directory) {
  std::string path;
  size_t at = 0;
  for (size_t i = 0; i < components.size(); ++i) {
    Directory& dir = dirs_[at];
    const std::string* name;
    std::string file_name;
    if (is_directory || i + 1 < components.size()) {
      auto [it, added] = dir.dirs.try_emplace(components[i]);
      if (added) {
        it->second.first = Fresh(dir, DosComponent(components[i]));
        it->second.second = dirs_.size();
        dirs_.emplace_back();
      }
      name = &it->second.first;
      at = it->second.second;
    } else {
      file_name = Fresh(dir, DosComponent(components[i]));
      name = &file_name;
    }
    if (i) path += '/';
    path += *name;
  }
  return path;
}

}  // namespace vor::tools
