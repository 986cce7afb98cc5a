#pragma once
// What the screen operations need from the machine: the keyboard buffer,
// the timer, the speaker and a place to show the screen model. The real
// terminal and the scripted test console both implement it.

#include <cstdint>
#include <string>

#include "screen/screen_model.h"

namespace vor {

class Console {
 public:
  virtual ~Console() = default;

  // The next waiting key, or "" at once when none waits. A key with a
  // character is that character; one without is "\0" and its scan code.
  virtual std::string ReadKey() = 0;
  // How many keys have gone down since start; a pause ends when it grows.
  virtual std::uint64_t KeysPressed() = 0;

  // Timer ticks (18.2065 a second, monotonic) since start.
  virtual std::uint64_t Ticks() = 0;
  // Sleeps in the kernel until another key goes down (keys already
  // waiting do not count) or the timer reaches `untilTick` (kNoDeadline:
  // no limit). May return early; callers check again.
  static constexpr std::uint64_t kNoDeadline = ~std::uint64_t{0};
  virtual void WaitForInput(std::uint64_t untilTick) = 0;

  // The bell character written to the console.
  virtual void Bell() = 0;
  // A tone of `hz` for `ticks` timer ticks; returns when it has ended.
  virtual void Tone(int hz, int ticks) = 0;

  // Brings what is shown up to date with the model.
  virtual void Show(const ScreenModel& model) = 0;

  // Hands the real terminal to a child (the interactive interpreter) as
  // it was found, and takes it back, redrawing everything from the model.
  virtual void Suspend() {}
  virtual void Resume(const ScreenModel& model) { Show(model); }
};

}  // namespace vor
