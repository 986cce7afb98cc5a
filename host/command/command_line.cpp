/*
 * Cuts a command tail into words and redirections in one forward pass over an index that the
 * word-reading lambda and the main loop share; a separate check reduces a DOS name to its base to
 * recognise the null device.
 */
#include "host/command/command_line.h"

#include "host/dos/dos_names.h"

namespace vor::command {

namespace {
bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Sign(char c) { return c == '<' || c == '>'; }
}  // namespace

std::optional<CommandLine> ParseCommandLine(std::string_view text) {
  CommandLine line;
  size_t i = 0;
  auto word = [&] {
    const size_t start = i;
    while (i < text.size() && !Blank(text[i]) && !Sign(text[i])) ++i;
    return std::string(text.substr(start, i - start));
  };
  while (i < text.size()) {
    if (Blank(text[i])) {
      ++i;
      continue;
    }
    if (!Sign(text[i])) {
      line.words.push_back(word());
      continue;
    }
    const bool in = text[i] == '<';
    const bool append = !in && i + 1 < text.size() && text[i + 1] == '>';
    i += append ? 2 : 1;
    while (i < text.size() && Blank(text[i])) ++i;
    std::string name = word();
    // Also reached when another sign comes where the name should be: in "a >>> b" two signs are
    // taken as append and the third leaves the name empty.
    if (name.empty()) return std::nullopt;
    if (in) {
      line.input = std::move(name);
    } else {
      line.output = std::move(name);
      line.append = append;
    }
  }
  return line;
}

bool IsNullDevice(std::string_view dosName) {
  // Colons at the end go first: in "NUL:" the colon would otherwise count as the last separator
  // and leave an empty name.
  std::string_view name = dosName;
  while (!name.empty() && (name.back() == ':' || Blank(name.back()))) name.remove_suffix(1);
  const size_t slash = name.find_last_of("\\/:");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && Blank(name.back())) name.remove_suffix(1);
  if (name.size() != 3) return false;
  return host::UpperDos(name) == "NUL";
}

}  // namespace vor::command
