// Any bytes as VOR.CFG: the reader ends without a fault, and the nine values
// it reads, written back, read back into the same nine fields.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vor::ValueReader reader = vor::ReaderOver(bytes);
  vor::Settings read;
  int count = 0;
  for (auto* field : vor::SettingsFields(read)) {
    auto value = reader.Next();
    if (!value) break;
    if (value->size() > size) std::abort();
    *field = std::move(*value);
    ++count;
  }
  if (count < vor::kSettingsCount) return 0;

  const std::string written = vor::SettingsFileBytes(read);
  vor::ValueReader again = vor::ReaderOver(written);
  vor::Settings back;
  for (auto* field : vor::SettingsFields(back)) {
    auto value = again.Next();
    if (!value) std::abort();
    *field = std::move(*value);
  }
  for (int i = 0; i < vor::kSettingsCount; ++i) {
    std::string want = *vor::SettingsFields(read)[i];
    for (char& c : want)
      if (c == '"') c = '\'';
    if (*vor::SettingsFields(back)[i] != want) std::abort();
  }
  if (again.Next()) std::abort();  // nothing follows the third line
  if (vor::SettingsFileBytes(back) != written) std::abort();
  return 0;
}
