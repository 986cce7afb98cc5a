#pragma once
// The screen and keyboard operations every screen of VOR is painted with.
// Texts are code page 437 bytes. Each operation is one step of the
// numbered-error mechanism: a row, column or colour out of range raises
// IllegalFunctionCall to the armed handler.

#include <cstdint>
#include <string>
#include <string_view>

#include "control/trap.h"
#include "host/console.h"
#include "screen/screen_model.h"

namespace vor {

enum class CursorShow { Unchanged, Hidden, Visible };

class Screen {
 public:
  Screen(Console& console, Trap& trap) : console_(console), trap_(trap) {}

  void SetColour(int fg, int bg);
  void Locate(int row, int col, CursorShow cursor = CursorShow::Unchanged);
  void HideCursor();
  void ClearScreen();
  void Print(std::string_view text);
  void PrintLine(std::string_view text = {});
  void PrintNumber(long n);

  std::string ReadKey();
  void WaitKey();
  void Beep();
  void Pause(int seconds);
  std::string AskYesNo();
  std::string AskFileName();
  void HitAnyKey(std::string_view leadIn, std::string_view closing,
                 int arrowColour, int textColour, int background,
                 bool lineEnd = false, bool hideCursor = false);

  void DrawBox(std::int16_t top, std::int16_t left, std::int16_t bottom,
               std::int16_t right, float fg, float bg);
  void DrawTitle();
  void DrawRule();

  // A tone through the console (the error box's two tones).
  void Tone(int hz, int ticks);

  // Teletype output of a child command: written at the cursor, CR, LF,
  // BS, TAB and BEL obeyed, rows 1 to 24 scrolling. Escape sequences
  // (ESC [ ... final, ESC x) are skipped whole, also when split between
  // two calls.
  void Teletype(std::string_view bytes);

  // Shows the model on the console now.
  void Show() { console_.Show(model_); }

  ScreenModel& Model() { return model_; }
  const ScreenModel& Model() const { return model_; }
  Console& console() { return console_; }
  Trap& trap() { return trap_; }
  int Foreground() const { return fg_; }
  int Background() const { return bg_; }

 private:
  void Put(std::uint8_t ch);  // one character at the cursor, wrapping
  void NewLine();             // column 1 of the next row, scrolling
  void ScrollUp();            // rows 1 to 24 up by one
  void Write(std::string_view text);
  void Changed() { ++model_.version; }

  Console& console_;
  Trap& trap_;
  ScreenModel model_;
  int fg_ = 7;
  int bg_ = 0;
  // Where the teletype stands in an escape sequence.
  enum class Escape { None, Started, Control } escape_ = Escape::None;
};

// Code page 437 characters the screens use.
namespace cp437 {
inline constexpr char kFullBlock = '\xDB';
inline constexpr char kUpperHalf = '\xDF';
inline constexpr char kLowerHalf = '\xDC';
inline constexpr char kSquare = '\xFE';
inline constexpr char kBullet = '\xF9';
inline constexpr char kArrowOpen = '\xAF';   // »
inline constexpr char kArrowClose = '\xAE';  // «
}  // namespace cp437

}  // namespace vor
