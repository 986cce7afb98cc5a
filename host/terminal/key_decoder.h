#pragma once
// The terminal's bytes as whole PC keys. An escape sequence is read whole
// within the escape delay and becomes one key, or nothing when it is not
// a key VOR knows: no byte of it is ever a key of its own. Escape followed
// at once by a character is Alt with it; Escape alone, once the delay has
// passed with nothing after it, is character 27. A sequence cut off by
// the delay is dropped together with what follows of it, up to its final
// byte, however late that comes.

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/terminal/pc_keys.h"

namespace vor::host {

// How the terminal spells characters: UTF-8, or one byte each.
struct KeyCharset {
  static constexpr char32_t kNone = 0xFFFFFFFF;
  bool utf8 = true;
  std::array<char32_t, 256> bytes{};  // one byte each: the character of each byte, or kNone

  static KeyCharset Utf8();
  static KeyCharset Latin1();
};

// What a known sequence stands for: a key without a character, or a
// character (the keypad's).
struct KeyMeaning {
  std::optional<PcKey> key;
  Modifiers mods;
  char32_t ch = 0;
};
using KeyBindings = std::map<std::string, KeyMeaning, std::less<>>;

// The escape sequences that a terminal's description gives for its keys;
// `cap` returns a string capability by name, "" when it has none.
KeyBindings TerminfoBindings(const std::function<std::string(const char* name)>& cap);

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // `bindings` come before the forms the decoder knows by itself (those
  // of xterm, the Linux console and the VT220, which tmux and screen send).
  KeyDecoder(KeyBindings bindings, KeyCharset charset, std::chrono::milliseconds delay);

  // Bytes read at `now`.
  void Feed(std::string_view bytes, Clock::time_point now);
  // Ends a sequence whose delay has passed by `now`. Call it only once
  // every byte the terminal has sent so far was fed: bytes that waited
  // unread are not late.
  void Expire(Clock::time_point now);
  // When the sequence begun now must be ended, if one is.
  std::optional<Clock::time_point> Deadline() const;

  // The next whole key, or "" when none is ready.
  std::string Take();

 private:
  void Byte(unsigned char b, Clock::time_point now);
  void Sequence(unsigned char b);
  void Text(unsigned char b);
  void Character(char32_t ch);
  void Finish(std::optional<KeyMeaning> meaning);
  void Emit(std::string key);

  KeyBindings bindings_;
  KeyCharset charset_;
  std::chrono::milliseconds delay_;
  std::deque<std::string> keys_;

  std::string seq_;           // the escape sequence so far, from its Escape
  bool meta_ = false;         // an Escape came before it: Alt
  bool altNext_ = false;      // the character being read is Alt with it
  bool discarding_ = false;   // the rest of a cut-off sequence
  Clock::time_point last_{};  // when the sequence's last byte came
  std::string utf8_;          // a character's first bytes
  size_t utf8Length_ = 0;
};

}  // namespace vor::host
