// The stamping pass: PKZIP adds the null file to every archive and sets
// its comment, with the progress in the current-file panel.

#include <string>

#include "host/dos/dos_names.h"
#include "process/passes.h"
#include "process/run_command.h"
#include "process/zip_name.h"
#include "screen/main_screen.h"

namespace vor {

namespace {

constexpr const char* kWorking = "Working ";
constexpr const char* kCompleted = "Completed";
// Same width as "Completed", so it covers "Working " and any older text.
constexpr const char* kFailed = "Failed   ";

// A command that names an outside file: the name goes into the command
// line only when DOS would take it as a file name, so that a setting can
// never add a redirection or a second argument. A refused name is shown
// as BadFileName and the command is not run.
bool RunNaming(Vor& vor, const std::string& file, const std::string& command) {
  if (!host::IsDosPath(file)) {
    vor.trap.Step([] { Trap::Raise(Err::BadFileName); });
    return false;
  }
  return RunCommand(vor, command);
}

// A result is written one column into its field.
void LocateResult(Screen& s, Field field) {
  s.Locate(field.row, field.col + 1, CursorShow::Hidden);
}

void ShowResult(Screen& s, Field field, const char* done, bool ran) {
  LocateResult(s, field);
  s.SetColour(12, 1);
  s.Print(ran ? done : kFailed);
}

}  // namespace

void StampZips(Vor& vor, const std::string& /*directory*/, const std::vector<std::string>& ZipList,
               std::uint16_t ZipCount) {
  Screen& s = vor.screen;
  const Settings& set = vor.state.settings;
  const std::string& nullFile = vor.state.NullFile;
  const bool sound = set.AllowSound == "Yes";

  s.SetColour(14, 1);
  s.Locate(StatusField, CursorShow::Hidden);
  s.Print("Processing files");

  for (std::size_t i = 1; i <= ZipCount && i < ZipList.size(); ++i) {
    const std::string& entry = ZipList[i];
    const std::string name = ZipName(entry);
    if (sound) s.Beep();

    s.Locate(CurrentFileField, CursorShow::Hidden);
    s.SetColour(14, 1);
    s.Print(CurrentFileField.Blanks());
    s.Locate(VerifyField, CursorShow::Hidden);
    s.SetColour(12, 1);
    s.Print(VerifyField.Blanks());
    s.Locate(CommentField, CursorShow::Hidden);
    s.Print(CommentField.Blanks());
    s.Locate(ScanField, CursorShow::Hidden);
    s.Print(ScanField.Blanks());

    s.Locate(CurrentFileField, CursorShow::Hidden);
    s.SetColour(14, 1);
    s.Print(entry);

    LocateResult(s, VerifyField);
    s.SetColour(28, 1);
    s.Print(kWorking);
    bool ran = RunNaming(vor, nullFile, "PKZIP -!a " + name + " " + nullFile + " > NUL");
    ShowResult(s, VerifyField, kCompleted, ran);

    if (set.AddComment == "Yes") {
      LocateResult(s, CommentField);
      s.SetColour(28, 1);
      s.Print(kWorking);
      if (sound) s.Beep();
      ran = RunNaming(vor, set.CommentFile,
                      "PKZIP -z " + name + " < " + set.CommentFile + " > NUL");
      ShowResult(s, CommentField, kCompleted, ran);
    } else {
      ran = RunCommand(vor, "PKZIP -z " + name + " < NUL" + " > NUL");
      ShowResult(s, CommentField, "None", ran);
    }

    LocateResult(s, ScanField);
    s.SetColour(12, 1);
    s.Print(set.UseScan == "Yes" ? "Active   " : "Inactive ");

    s.Pause(1);
  }
}

}  // namespace vor
