/*
 * Checks how curses input becomes DOS key strings: one byte for a character, a zero byte and a
 * scan code for a key without one, and an empty string for input that has no equivalent. The last
 * test feeds the key codes of the fallback table back into KeyText, so the table cannot name a key
 * that KeyText drops.
 */
#include "host/terminal/pc_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vor::host {
namespace {

// Built by count because a "\0" literal would end at once and give an empty string. Up, for
// example, is the bytes 0 and 72.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(PcKeys, KeysWithoutCharacterGiveScanCodes) {
  // Terminals with twelve function keys commonly number F1 with Shift, Ctrl and Alt as 13, 25 and
  // 49, hence the separate scan codes 84, 94 and 104.
  const struct {
    int code;
    int scan;
  } cases[] = {
      {KEY_UP, 72},     {KEY_DOWN, 80},    {KEY_LEFT, 75},   {KEY_RIGHT, 77},
      {KEY_HOME, 71},   {KEY_END, 79},     {KEY_PPAGE, 73},  {KEY_NPAGE, 81},
      {KEY_IC, 82},     {KEY_DC, 83},      {KEY_F(1), 59},   {KEY_F(5), 63},
      {KEY_F(10), 68},  {KEY_F(11), 133},  {KEY_F(12), 134}, {KEY_BTAB, 15},
      {KEY_F(13), 84},  {KEY_F(25), 94},   {KEY_F(49), 104}, {KEY_A1, 71},
      {KEY_C3, 81},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyText(true, c.code), Ext(c.scan)) << "key " << c.code;
}

TEST(PcKeys, CharacterKeys) {
  // Characters beyond ASCII are expected as their code page 437 bytes, so U+00E9 gives 0x82.
  const struct {
    bool isKeyCode;
    std::uint32_t value;
    std::string text;
  } cases[] = {
      {false, 13, "\r"},         {true, KEY_ENTER, "\r"},     {false, 8, "\b"},
      {false, 127, "\b"},        {true, KEY_BACKSPACE, "\b"}, {false, 9, "\t"},
      {false, 27, "\x1b"},       {false, 'a', "a"},           {false, 0xE9, "\x82"},  // é
      {false, 0xA3, "\x9C"},     // £
      {false, 0x20AC, ""},       // € has no byte
      {true, KEY_RESIZE, ""},    {true, KEY_MOUSE, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyText(c.isKeyCode, c.value), c.text) << c.value;
}

TEST(PcKeys, FallbackSequencesAreEscapeSequencesOfKnownKeys) {
  std::set<std::string> seen;
  for (const auto& k : FallbackSequences()) {
    const std::string seq = k.sequence;
    EXPECT_EQ(seq[0], '\x1b');
    // The messages leave out the leading escape, which a terminal would act on.
    EXPECT_TRUE(seen.insert(seq).second) << "twice: " << seq.substr(1);
    EXPECT_FALSE(KeyText(true, static_cast<std::uint32_t>(k.keyCode)).empty()) << seq.substr(1);
  }
  EXPECT_TRUE(seen.count("\x1b[1~") && seen.count("\x1b[4~")) << "Home and End inside tmux";
  EXPECT_TRUE(seen.count("\x1b[[A") && seen.count("\x1b[[E")) << "F1 and F5 of the Linux console";
}

}  // namespace
}  // namespace vor::host
