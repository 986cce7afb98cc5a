#pragma once
// The run from start to end: start-up, the command cycle over the keys
// "1" to "5", the processing run, the summary and the exit.

#include "control/vor.h"

namespace vor {

// Clears the screen, arms ErrorTrap, loads the settings (creating the
// null file) and sets TempDirName.
void StartUp(Vor& vor);
// The command cycle until the program ends; always ends by ProgramEnd.
[[noreturn]] void CommandLoop(Vor& vor);

// Repaints the main screen, enumerates the archives and shows the count.
void RefreshMain(Vor& vor);
// Command 4: the DOS shell box, then the interactive interpreter.
void ShellToDos(Vor& vor);
// Command 1: the stamping pass and, when asked for, the scan pass.
void ProcessingRun(Vor& vor);
// The summary on the status line, a key, the null file deleted, the end.
[[noreturn]] void SummaryAndExit(Vor& vor);

}  // namespace vor
