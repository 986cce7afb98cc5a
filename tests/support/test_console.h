#pragma once
// The scripted console of the unit tests: keys typed in advance or at a
// tick of a virtual clock, and the bell and tones counted.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/console.h"

namespace vor::testing {

class TestConsole : public Console {
 public:
  // A key that is already waiting in the keyboard buffer.
  void Type(std::string key);
  // Each character of `chars` as a key of its own, already waiting.
  void TypeText(std::string_view chars);
  // A key that goes down when the virtual clock reaches `tick`.
  void TypeAt(std::uint64_t tick, std::string key);

  std::string ReadKey() override;
  std::uint64_t KeysPressed() override;
  std::uint64_t Ticks() override { return now_; }
  // Moves the clock to the next scheduled key or to the deadline; waiting
  // for ever with nothing scheduled fails the test instead of hanging.
  void WaitForInput(std::uint64_t untilTick) override;
  void Bell() override { ++bells; }
  void Tone(int hz, int ticks) override;
  void Show(const ScreenModel&) override { ++shows; }

  // Keys still in the buffer (typed and already pressed, not yet read).
  size_t Waiting() const { return buffer_.size(); }
  // Keys scheduled for later plus keys waiting.
  size_t Unread() const { return buffer_.size() + scheduled_.size(); }

  int bells = 0;
  int shows = 0;
  std::vector<std::pair<int, int>> tones;  // hz, ticks

 private:
  void Release();  // moves scheduled keys whose tick has come into the buffer
  std::uint64_t now_ = 0;
  std::uint64_t pressed_ = 0;
  std::deque<std::string> buffer_;
  std::deque<std::pair<std::uint64_t, std::string>> scheduled_;
};

// The characters of row `row` from `col`, `len` of them, as text.
std::string RowText(const ScreenModel& m, int row, int col = 1, int len = 80);
// Same, with trailing blanks removed.
std::string RowTrimmed(const ScreenModel& m, int row);

// Keys by name.
inline const std::string kEnter = "\r";
inline const std::string kEscape = "\x1b";
inline const std::string kBackspace = "\b";
inline std::string Extended(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

}  // namespace vor::testing
