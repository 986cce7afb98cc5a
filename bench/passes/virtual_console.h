#pragma once
// A console for the benchmarks of the passes: any key read finds one
// waiting, and a pause lasts its full length in virtual ticks without any
// real time passing, so the figures are the processing time alone.

#include <cstdint>
#include <string>

#include "screen/console.h"

namespace vor::bench {

class VirtualConsole : public Console {
 public:
  std::string ReadKey() override { return "\r"; }
  std::uint64_t KeysPressed() override { return 0; }
  std::uint64_t Ticks() override { return now_; }
  void WaitForInput(std::uint64_t untilTick) override {
    if (untilTick != kNoDeadline) now_ = untilTick;
  }
  void Bell() override {}
  void Tone(int, int ticks) override { now_ += static_cast<std::uint64_t>(ticks); }
  void Show(const ScreenModel&) override {}

 private:
  std::uint64_t now_ = 0;
};

}  // namespace vor::bench
