#include "control/load_settings.h"

#include <optional>
#include <string_view>
#include <vector>

#include "control/settings_file.h"
#include "dos/files.h"

namespace vor {

namespace {
constexpr int kConfigIn = 1;
constexpr int kNullOut = 2;
constexpr int kConfigOut = 3;
constexpr std::string_view kConfigName = "VOR.CFG";
// The new VOR.CFG is written here first and takes the old one's place only
// when it is whole.
constexpr std::string_view kNewConfigName = "VOR.$$$";
constexpr std::string_view kDefaultNull = "VOR.PRO";

// The new file of a save that did not finish goes, without a word: after a
// failed step, and when a fatal stop unwinds through the save.
class NewConfigGuard {
 public:
  explicit NewConfigGuard(dos::FileTable& files) : files_(files) {}
  ~NewConfigGuard() {
    if (!created || placed) return;
    try {
      if (files_.IsOpen(kConfigOut)) files_.Close(kConfigOut);
    } catch (const RaisedError&) {
    }
    try {
      files_.Delete(kNewConfigName);
    } catch (const RaisedError&) {
    }
  }
  bool created = false;
  bool placed = false;

 private:
  dos::FileTable& files_;
};
}  // namespace

void LoadSettings(Vor& vor) {
  Trap& trap = vor.trap;
  dos::FileTable& files = vor.files;
  Settings& s = vor.state.settings;
  const auto fields = SettingsFields(s);

  trap.Arm(Handler::ConfigMissingTrap);

  std::optional<ValueReader> reader;
  auto open = [&] {
    files.Open(kConfigIn, kConfigName, dos::FileMode::Input);
    reader.emplace([&files] { return files.ReadByte(kConfigIn); });
  };
  // A read that is tried again starts the file anew from its first value:
  // the menu that ran in between may have saved a whole file over it.
  auto reopen = [&] {
    reader.reset();
    if (files.IsOpen(kConfigIn)) files.Close(kConfigIn);
    open();
  };
  auto read = [&](int count) {
    if (!reader) Trap::Raise(Err::BadFileNameOrNumber);
    std::vector<std::string> values;
    for (int i = 0; i < count; ++i) {
      auto value = reader->Next();
      if (!value) Trap::Raise(Err::InputPastEndOfFile);
      values.push_back(std::move(*value));
    }
    return values;
  };
  auto store = [&](int first, std::vector<std::string>& values) {
    for (size_t i = 0; i < values.size(); ++i) *fields[first + i] = std::move(values[i]);
  };

  trap.Step(open);

  trap.Step([&](bool retry) {
    if (retry) reopen();
    auto head = read(5);
    store(0, head);
  });

  trap.Step([&](bool retry) {
    std::vector<std::string> head;
    if (retry) {
      reopen();
      head = read(5);
    }
    auto tail = read(4);
    store(0, head);
    store(5, tail);
  });

  trap.Step([&] {
    reader.reset();
    files.Close(kConfigIn);
  });

  // The choice between VOR.PRO and the alternate name is made again on
  // every try, so the menu can lead out of a name that cannot be used.
  trap.Step([&] {
    if (s.UseDefaultNull == "Yes") {
      files.Open(kNullOut, kDefaultNull, dos::FileMode::Output);
      files.Close(kNullOut);
      vor.state.NullFile = kDefaultNull;
      return;
    }
    const std::string name = s.AltNullFile;
    // Another file of that name is not ours to empty, nor later to delete.
    if (auto size = files.SizeOf(name); size && *size > 0) Trap::Raise(Err::FileAlreadyExists);
    files.Open(kNullOut, name, dos::FileMode::Append);
    files.Close(kNullOut);
    vor.state.NullFile = name;
  });
}

void SaveSettings(Vor& vor) {
  Trap& trap = vor.trap;
  dos::FileTable& files = vor.files;
  NewConfigGuard guard(files);

  // The first failure ends the save: one error box, and the old VOR.CFG
  // stays as it was.
  if (!trap.Step([&] {
        files.Open(kConfigOut, kNewConfigName, dos::FileMode::Output);
        guard.created = true;
      }))
    return;
  for (const std::string& line : SettingsFileLines(vor.state.settings))
    if (!trap.Step([&] { files.Write(kConfigOut, line); })) return;
  if (!trap.Step([&] { files.Close(kConfigOut); })) return;
  trap.Step([&] {
    files.Rename(kNewConfigName, kConfigName);
    guard.placed = true;
  });
}

}  // namespace vor
