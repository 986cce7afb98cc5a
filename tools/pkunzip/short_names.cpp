#include "tools/pkunzip/short_names.h"

#include <cstring>
#include <tuple>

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
  std::string b = Clean(basis).substr(0, 8), e = Clean(ext).substr(0, 3);
  if (b.empty()) b = "_";
  return e.empty() ? b : b + "." + e;
}

std::string ShortNames::MapOne(const std::string& parent, const std::string& component, bool is_directory) {
  auto key = std::make_tuple(parent, component, is_directory);
  if (auto it = given_.find(key); it != given_.end()) return it->second;
  std::string name = DosComponent(component);
  if (taken_.count({parent, name})) {
    size_t dot = name.find('.');
    std::string basis = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot);
    for (int n = 1;; ++n) {
      std::string tail = "~" + std::to_string(n);
      std::string candidate = basis.substr(0, 8 - tail.size()) + tail + ext;
      if (!taken_.count({parent, candidate})) {
        name = candidate;
        break;
      }
    }
  }
  taken_.insert({parent, name});
  given_[key] = name;
  return name;
}

std::string ShortNames::Map(const std::vector<std::string>& components, bool is_directory) {
  std::string path;
  for (size_t i = 0; i < components.size(); ++i) {
    bool dir = is_directory || i + 1 < components.size();
    std::string name = MapOne(path, components[i], dir);
    path = path.empty() ? name : path + "/" + name;
  }
  return path;
}

}  // namespace vor::tools
