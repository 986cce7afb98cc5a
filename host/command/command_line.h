#pragma once
// A "/C" command as the interpreter reads it: words split at runs of
// blanks, and the redirections <, > and >>. Nothing else is special:
// quotes, ";", "&", "|", "$(...)" and backquotes are parts of words.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor::command {

struct CommandLine {
  std::vector<std::string> words;
  std::optional<std::string> input;   // < name
  std::optional<std::string> output;  // > name or >> name
  bool append = false;                // >>
};

// Nothing when a redirection has no name after it. The name may follow
// the sign with or without blanks; a later redirection of the same
// stream replaces an earlier one, as in DOS.
std::optional<CommandLine> ParseCommandLine(std::string_view text);

// Whether a DOS name is the null device: NUL in any case, with any
// extension, in any directory ("nul", "NUL.TXT", "C:\TMP\Nul.").
bool IsNullDevice(std::string_view dosName);

}  // namespace vor::command
