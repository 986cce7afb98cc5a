#include "tests/support/test_console.h"

#include <algorithm>
#include <stdexcept>

namespace vor::testing {

void TestConsole::Type(std::string key) {
  buffer_.push_back(std::move(key));
  ++pressed_;
}

void TestConsole::TypeText(std::string_view chars) {
  for (char c : chars) Type(std::string(1, c));
}

void TestConsole::TypeAt(std::uint64_t tick, std::string key) {
  auto at = std::upper_bound(scheduled_.begin(), scheduled_.end(), tick,
                             [](std::uint64_t t, const auto& e) { return t < e.first; });
  scheduled_.insert(at, {tick, std::move(key)});
  Release();
}

void TestConsole::Release() {
  while (!scheduled_.empty() && scheduled_.front().first <= now_) {
    buffer_.push_back(std::move(scheduled_.front().second));
    scheduled_.pop_front();
    ++pressed_;
  }
}

std::string TestConsole::ReadKey() {
  Release();
  if (buffer_.empty()) return "";
  std::string key = std::move(buffer_.front());
  buffer_.pop_front();
  return key;
}

std::uint64_t TestConsole::KeysPressed() {
  Release();
  return pressed_;
}

void TestConsole::WaitForInput(std::uint64_t untilTick) {
  Release();
  std::uint64_t next = untilTick;
  if (!scheduled_.empty()) next = std::min(next, scheduled_.front().first);
  if (next == kNoDeadline) throw std::runtime_error("test console: waiting for a key, and none is left to type");
  now_ = std::max(now_, next);
  Release();
}

void TestConsole::Tone(int hz, int ticks) {
  tones.emplace_back(hz, ticks);
  now_ += static_cast<std::uint64_t>(ticks);
  Release();
}

std::string RowText(const ScreenModel& m, int row, int col, int len) {
  std::string s;
  for (int c = col; c < col + len && c <= kCols; ++c) s.push_back(static_cast<char>(m.At(row, c).ch));
  return s;
}

std::string RowTrimmed(const ScreenModel& m, int row) {
  std::string s = RowText(m, row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace vor::testing
