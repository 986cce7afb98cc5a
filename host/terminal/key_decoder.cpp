#include "host/terminal/key_decoder.h"

#include <array>
#include <charconv>
#include <vector>

namespace vor::host {
namespace {

constexpr unsigned char kEsc = 0x1b;

bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7e; }
bool InsideSequence(unsigned char b) { return b >= 0x20 && b <= 0x3f; }

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8.
std::optional<Modifiers> ModifiersOf(int m) {
  if (m < 1 || m > 16) return std::nullopt;
  const int bits = m - 1;
  return Modifiers{(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

KeyMeaning Key(PcKey key, Modifiers mods = {}) { return KeyMeaning{key, mods, 0}; }
KeyMeaning Char(char32_t ch) { return KeyMeaning{std::nullopt, {}, ch}; }

PcKey FKey(int n) { return static_cast<PcKey>(static_cast<int>(PcKey::F1) + n - 1); }

// CSI n ~, as the VT220 and xterm number their keys.
std::optional<PcKey> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return PcKey::Home;
    case 2:
      return PcKey::Ins;
    case 3:
      return PcKey::Del;
    case 4:
    case 8:
      return PcKey::End;
    case 5:
      return PcKey::PgUp;
    case 6:
      return PcKey::PgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FKey(n - 11);
    case 23:
      return PcKey::F11;
    case 24:
      return PcKey::F12;
    default:
      return std::nullopt;
  }
}

// The final byte of CSI 1;m X and SS3 X.
std::optional<PcKey> LetterKey(unsigned char f) {
  switch (f) {
    case 'A':
      return PcKey::Up;
    case 'B':
      return PcKey::Down;
    case 'C':
      return PcKey::Right;
    case 'D':
      return PcKey::Left;
    case 'H':
      return PcKey::Home;
    case 'F':
      return PcKey::End;
    case 'E':
    case 'G':
      return PcKey::Centre;
    case 'P':
      return PcKey::F1;
    case 'Q':
      return PcKey::F2;
    case 'R':
      return PcKey::F3;
    case 'S':
      return PcKey::F4;
    case 'Z':
      return PcKey::BackTab;
    default:
      return std::nullopt;
  }
}

// The keypad in application mode (SS3 and a letter) types what it shows.
std::optional<char32_t> KeypadChar(unsigned char f) {
  if (f >= 'p' && f <= 'y') return U'0' + (f - 'p');
  switch (f) {
    case 'M':
      return U'\r';
    case 'j':
      return U'*';
    case 'k':
      return U'+';
    case 'l':
      return U',';
    case 'm':
      return U'-';
    case 'n':
      return U'.';
    case 'o':
      return U'/';
    case 'X':
      return U'=';
    default:
      return std::nullopt;
  }
}

// Whole numbers separated by ';'; nullopt for anything else (private
// markers, intermediates).
std::optional<std::vector<int>> Parameters(std::string_view body) {
  std::vector<int> out;
  if (body.empty()) return out;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(body.find(';', start), body.size());
    int v = 0;
    const std::string_view part = body.substr(start, end - start);
    if (!part.empty()) {
      const auto r = std::from_chars(part.data(), part.data() + part.size(), v);
      if (r.ec != std::errc() || r.ptr != part.data() + part.size()) return std::nullopt;
    } else {
      v = 1;  // an empty parameter is the default
    }
    out.push_back(v);
    if (end == body.size()) return out;
    start = end + 1;
  }
}

// The forms of xterm, the VT220 and the Linux console.
std::optional<KeyMeaning> Standard(std::string_view seq) {
  const unsigned char intro = seq[1];
  const unsigned char f = seq.back();
  const std::string_view body = seq.substr(2, seq.size() - 3);
  if (intro == '[' && body == "[") {  // the Linux console's F1 to F5
    if (f >= 'A' && f <= 'E') return Key(FKey(f - 'A' + 1));
    return std::nullopt;
  }
  const auto params = Parameters(body);
  if (!params || params->size() > 2) return std::nullopt;
  if (intro == 'O') {
    // SS3, with xterm's old modifier digit before the letter.
    if (params->size() > 1) return std::nullopt;
    const auto mods = ModifiersOf(params->empty() ? 1 : (*params)[0]);
    if (!mods) return std::nullopt;
    if (const auto ch = KeypadChar(f)) return Char(*ch);
    if (const auto key = LetterKey(f); key && f != 'Z' && f != 'G') return Key(*key, *mods);
    return std::nullopt;
  }
  const auto mods = ModifiersOf(params->size() == 2 ? (*params)[1] : 1);
  if (!mods) return std::nullopt;
  if (f == '~') {
    if (params->empty()) return std::nullopt;
    if (const auto key = TildeKey((*params)[0])) return Key(*key, *mods);
    return std::nullopt;
  }
  if (!params->empty() && (*params)[0] != 1) return std::nullopt;
  if (const auto key = LetterKey(f)) {
    if (*key == PcKey::BackTab) return Key(*key);
    return Key(*key, *mods);
  }
  return std::nullopt;
}

}  // namespace

KeyCharset KeyCharset::Utf8() { return KeyCharset{}; }

KeyCharset KeyCharset::Latin1() {
  KeyCharset cs;
  cs.utf8 = false;
  for (int b = 0; b < 256; ++b) cs.bytes[b] = static_cast<char32_t>(b);
  return cs;
}

KeyBindings TerminfoBindings(const std::function<std::string(const char* name)>& cap) {
  struct Named {
    const char* name;
    KeyMeaning meaning;
  };
  std::vector<Named> names = {
      {"kcuu1", Key(PcKey::Up)},    {"kcud1", Key(PcKey::Down)},   {"kcub1", Key(PcKey::Left)},
      {"kcuf1", Key(PcKey::Right)}, {"khome", Key(PcKey::Home)},   {"kend", Key(PcKey::End)},
      {"kpp", Key(PcKey::PgUp)},    {"knp", Key(PcKey::PgDn)},     {"kich1", Key(PcKey::Ins)},
      {"kdch1", Key(PcKey::Del)},   {"kcbt", Key(PcKey::BackTab)}, {"kent", Char(U'\r')},
  };
  static const std::array<std::string, 12> fkeys = [] {
    std::array<std::string, 12> n;
    for (int i = 0; i < 12; ++i) n[i] = "kf" + std::to_string(i + 1);
    return n;
  }();
  for (int i = 0; i < 12; ++i) names.push_back({fkeys[i].c_str(), Key(FKey(i + 1))});

  // xterm's extended names: kUP is Shift with Up, kUP3 to kUP8 the other
  // modifiers by their parameter.
  struct Extended {
    const char* stem;
    PcKey key;
  };
  static constexpr std::array kExtended{
      Extended{"kUP", PcKey::Up},     Extended{"kDN", PcKey::Down},  Extended{"kLFT", PcKey::Left},
      Extended{"kRIT", PcKey::Right}, Extended{"kHOM", PcKey::Home}, Extended{"kEND", PcKey::End},
      Extended{"kPRV", PcKey::PgUp},  Extended{"kNXT", PcKey::PgDn}, Extended{"kIC", PcKey::Ins},
      Extended{"kDC", PcKey::Del},
  };

  KeyBindings out;
  const auto add = [&](const char* name, const KeyMeaning& meaning) {
    const std::string s = cap(name);
    // Only escape sequences: a single byte is a character as it stands.
    if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == kEsc) out.emplace(s, meaning);
  };
  for (const auto& n : names) add(n.name, n.meaning);
  for (const auto& e : kExtended)
    for (int m = 2; m <= 8; ++m) {
      const std::string name = std::string(e.stem) + (m == 2 ? "" : std::to_string(m));
      add(name.c_str(), Key(e.key, *ModifiersOf(m)));
    }
  return out;
}

KeyDecoder::KeyDecoder(KeyBindings bindings, KeyCharset charset, std::chrono::milliseconds delay)
    : bindings_(std::move(bindings)), charset_(charset), delay_(delay) {}

void KeyDecoder::Feed(std::string_view bytes, Clock::time_point now) {
  for (const char c : bytes) Byte(static_cast<unsigned char>(c), now);
}

void KeyDecoder::Byte(unsigned char b, Clock::time_point now) {
  if (discarding_) {
    if (InsideSequence(b)) return;
    discarding_ = false;
    if (IsFinal(b)) return;
  }
  if (!utf8_.empty()) {
    if ((b & 0xc0) == 0x80) {
      utf8_.push_back(static_cast<char>(b));
      if (utf8_.size() < utf8Length_) return;
      char32_t ch = static_cast<unsigned char>(utf8_[0]) & (0x7f >> utf8Length_);
      for (size_t i = 1; i < utf8_.size(); ++i) ch = (ch << 6) | (static_cast<unsigned char>(utf8_[i]) & 0x3f);
      static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      const bool overlong = ch < kLeast[utf8Length_];
      utf8_.clear();
      if (overlong || ch > 0x10ffff) {
        altNext_ = false;
      } else {
        Character(ch);
      }
      return;
    }
    utf8_.clear();  // a broken character is dropped
    altNext_ = false;
  }
  if (!seq_.empty()) {
    last_ = now;
    Sequence(b);
    return;
  }
  if (b == kEsc) {
    seq_.assign(1, static_cast<char>(kEsc));
    last_ = now;
    return;
  }
  Text(b);
}

void KeyDecoder::Sequence(unsigned char b) {
  if (seq_.size() == 1 && b == kEsc && !meta_) {
    meta_ = true;  // Escape, then a key: Alt with that key
    return;
  }
  std::string next = seq_;
  next.push_back(static_cast<char>(b));
  const auto it = bindings_.lower_bound(next);
  const bool exact = it != bindings_.end() && it->first == next;
  const auto after = exact ? std::next(it) : it;
  const bool longer = after != bindings_.end() && after->first.starts_with(next);
  if (exact && !longer) {
    seq_ = std::move(next);
    Finish(it->second);
    return;
  }
  if (longer) {
    seq_ = std::move(next);
    return;
  }
  if (seq_.size() == 1 && b != '[' && b != 'O') {
    // Escape and a character at once: Alt with it.
    meta_ = false;
    if (b == kEsc) {  // a third Escape: Alt with Escape, and a new start
      Emit(AltKeyText(kEsc));
      return;
    }
    seq_.clear();
    altNext_ = true;
    Text(b);
    return;
  }
  if (!InsideSequence(b) && !IsFinal(b)) {
    // No sequence holds this byte: the sequence so far is dropped and the
    // byte read as it stands.
    seq_.clear();
    meta_ = false;
    Text(b);
    return;
  }
  seq_ = std::move(next);
  const bool linuxFKey = seq_ == "\x1b[[";
  if (seq_.size() >= 3 && IsFinal(b) && !linuxFKey) Finish(Standard(seq_));
}

void KeyDecoder::Finish(std::optional<KeyMeaning> meaning) {
  const bool alt = meta_;
  seq_.clear();
  meta_ = false;
  if (!meaning) return;
  if (meaning->key) {
    Modifiers mods = meaning->mods;
    mods.alt = mods.alt || alt;
    Emit(PcKeyText(*meaning->key, mods));
  } else {
    Emit(alt ? AltKeyText(meaning->ch) : CharacterKeyText(meaning->ch));
  }
}

void KeyDecoder::Text(unsigned char b) {
  if (b == kEsc) {
    seq_.assign(1, static_cast<char>(kEsc));
    return;
  }
  if (!charset_.utf8) {
    Character(charset_.bytes[b]);
    return;
  }
  if (b < 0x80) {
    Character(b);
    return;
  }
  utf8Length_ = b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
  if (utf8Length_ == 0) {
    altNext_ = false;
    return;
  }
  utf8_.assign(1, static_cast<char>(b));
}

void KeyDecoder::Character(char32_t ch) {
  const bool alt = altNext_;
  altNext_ = false;
  if (ch == KeyCharset::kNone) return;
  Emit(alt ? AltKeyText(ch) : CharacterKeyText(ch));
}

void KeyDecoder::Emit(std::string key) {
  if (!key.empty()) keys_.push_back(std::move(key));
}

void KeyDecoder::Expire(Clock::time_point now) {
  if (seq_.empty() || now - last_ < delay_) return;
  if (seq_.size() == 1) {
    // Escape alone (after another Escape: Alt with Escape).
    const bool alt = meta_;
    seq_.clear();
    meta_ = false;
    Emit(alt ? AltKeyText(kEsc) : std::string(1, static_cast<char>(kEsc)));
    return;
  }
  if (const auto it = bindings_.find(seq_); it != bindings_.end()) {
    Finish(it->second);
    return;
  }
  seq_.clear();
  meta_ = false;
  discarding_ = true;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::Deadline() const {
  if (seq_.empty()) return std::nullopt;
  return last_ + delay_;
}

std::string KeyDecoder::Take() {
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace vor::host
