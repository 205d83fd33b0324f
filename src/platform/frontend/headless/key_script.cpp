// The key-script parser: text to steps, with the line and token of the first
// fault.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frontend/headless/headless.h"
#include "platform/frontend/headless/key_script.h"
#include "platform/pc/pc.h"

namespace pc {
namespace {

// One piece of the script as the parser sees it, with the 1-based line it began on; a quoted text
// must close on its own line, so that is also the line it ends on. IsWord matches only unquoted
// tokens, so a quoted "]" or "dump" is typed text, never syntax.
struct Token {
  std::string text;
  int line = 0;
  bool quoted = false;  // a "text" token (its text without the quotes)
  bool IsWord(std::string_view word) const { return !quoted && text == word; }
};

// The blanks that separate tokens; '\n' is not among them because the tokenizer counts it as a new
// line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string Fault(int line, std::string_view token, std::string_view reason) {
  return "line " + std::to_string(line) + ", \"" + std::string(token) + "\": " + std::string(reason);
}

// Splits the script into tokens. '#' starts a comment outside quotes; '[' and
// ']' are tokens of their own; a '"' followed by a blank or a line end is the
// key '"' itself, any other '"' opens a text that must close on its line.
bool Tokenize(std::string_view text, std::vector<Token>& tokens, std::string& error) {
  // Lines are counted from 1 and advanced only on '\n', so a "\r\n" ending counts once, its '\r'
  // being skipped as a blank.
  int line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (IsBlank(c)) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '[' || c == ']') {
      // Brackets become tokens even when glued to a word, so "[a b]" and "[ a b ]" give the same
      // tokens.
      tokens.push_back({std::string(1, c), line, false});
      ++i;
    } else if (c == '"' && (i + 1 == text.size() || text[i + 1] == '\n' || IsBlank(text[i + 1]))) {
      tokens.push_back({"\"", line, false});
      ++i;
    } else if (c == '"') {
      // A text ends at the next '"' on the same line; there is no escape, so a text cannot itself
      // hold a '"'.
      const std::size_t close = text.find_first_of("\"\n", i + 1);
      if (close == std::string_view::npos || text[close] == '\n') {
        // For a text left open at the end of input, close is npos and min clamps it to the text's
        // size, so the reported token runs from the opening quote to the end; otherwise it stops
        // before the newline.
        const std::size_t end = std::min(close, text.size());
        error = Fault(line, text.substr(i, end - i), "text without its closing '\"'");
        return false;
      }
      tokens.push_back({std::string(text.substr(i + 1, close - i - 1)), line, true});
      i = close + 1;
    } else {
      // A word runs until a blank, a line end, '#' or a bracket; a '"' inside a word stays part of
      // it.
      const std::size_t start = i;
      while (i < text.size() && text[i] != '\n' && !IsBlank(text[i]) && text[i] != '#' &&
             text[i] != '[' && text[i] != ']') {
        ++i;
      }
      tokens.push_back({std::string(text.substr(start, i - start)), line, false});
    }
  }
  return true;
}

// Decodes UTF-8 into code points; nullopt when the bytes are not UTF-8.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
  // Each lead byte gives the count of continuation bytes and its own payload bits, and each
  // continuation adds six bits: C3 A9 keeps 0x03 from the lead, then (0x03 << 6) | 0x29 gives
  // U+00E9. Lead bytes C0 and C1 are refused.
  std::vector<char32_t> points;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t point = 0;
    if (lead < 0x80) {
      point = lead;
    } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
      extra = 1;
      point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) {
      extra = 3;
      point = lead & 0x07;
    } else {
      return std::nullopt;
    }
    // The last continuation byte sits at i + extra, so a sequence cut short by the end of the text
    // fails here instead of reading past it.
    if (i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    points.push_back(point);
  }
  return points;
}

// The code page 437 character a typed code point stands for: printable ASCII
// as itself, others through the code page's upper half.
std::optional<std::uint8_t> Cp437Of(char32_t point) {
  // Printable ASCII maps to itself without the table, so ordinary words never touch it.
  if (point >= 0x20 && point <= 0x7E) return static_cast<std::uint8_t>(point);
  // The reverse of Cp437ToUnicode over the upper half, built once on first use; where two bytes
  // give the same code point, emplace keeps the lower byte.
  static const std::map<char32_t, std::uint8_t> upper_half = [] {
    std::map<char32_t, std::uint8_t> table;
    for (int c = 0x80; c <= 0xFF; ++c) {
      table.emplace(Cp437ToUnicode(static_cast<std::uint8_t>(c)), static_cast<std::uint8_t>(c));
    }
    return table;
  }();
  const auto found = upper_half.find(point);
  if (found == upper_half.end()) return std::nullopt;
  return found->second;
}

// Folds only ASCII letters, so names match in any case ("enter", "PGDN") while all other bytes
// must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
           return lower(x) == lower(y);
         });
}

// A function-key family: "F1".."F10" after `prefix`, scan codes from `first_scan`.
std::optional<ScriptKey> FunctionKey(std::string_view word, std::string_view prefix,
                                     int first_scan) {
  // The word must be longer than the prefix plus one character, so a letter F and at least one
  // digit follow the prefix; this also keeps rest[0] and digits[0] in range.
  if (word.size() <= prefix.size() + 1 || !EqualsIgnoringCase(word.substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  const std::string_view rest = word.substr(prefix.size());
  if (rest[0] != 'F' && rest[0] != 'f') return std::nullopt;
  const std::string_view digits = rest.substr(1);
  int number = 0;
  // The digits must all be consumed, have no leading zero and fall in 1 to 10, so "F01", "F0",
  // "F11" and "F1x" are refused; the scan code is then counted on from first_scan, so "Shift-F3"
  // gives the Shift-F1 code plus 2.
  const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (status != std::errc() || end != digits.data() + digits.size() || digits[0] == '0' ||
      number < 1 || number > 10) {
    return std::nullopt;
  }
  return ScriptKey{ScriptKey::Kind::kExtended, static_cast<std::uint8_t>(first_scan + number - 1)};
}

// The key a word names: one printable character, or a key name (any case).
std::optional<ScriptKey> KeyOfWord(std::string_view word) {
  // A single code point is tried first as a typed character, so "a" or "é" is a character key;
  // space is left out. Every name below has more than one letter, so none of them is caught here.
  const auto points = DecodeUtf8(word);
  if (points && points->size() == 1 && (*points)[0] != ' ') {
    if (const auto c = Cp437Of((*points)[0])) return ScriptKey{ScriptKey::Kind::kChar, *c};
  }
  struct Named {
    std::string_view name;
    ScriptKey key;
  };
  using K = ScriptKey::Kind;
  auto scan = [](ScanCode code) { return static_cast<std::uint8_t>(code); };
  // Named keys, matched in any case: the first five type control characters, the others push
  // extended scan codes, and Ctrl-Break is a kind of its own with code 0.
  const std::array<Named, 16> names = {{
      {"Esc", {K::kChar, 27}},
      {"Enter", {K::kChar, 13}},
      {"Space", {K::kChar, 32}},
      {"Tab", {K::kChar, 9}},
      {"Backspace", {K::kChar, 8}},
      {"Up", {K::kExtended, scan(ScanCode::kUp)}},
      {"Down", {K::kExtended, scan(ScanCode::kDown)}},
      {"Left", {K::kExtended, scan(ScanCode::kLeft)}},
      {"Right", {K::kExtended, scan(ScanCode::kRight)}},
      {"Home", {K::kExtended, scan(ScanCode::kHome)}},
      {"End", {K::kExtended, scan(ScanCode::kEnd)}},
      {"PgUp", {K::kExtended, scan(ScanCode::kPgUp)}},
      {"PgDn", {K::kExtended, scan(ScanCode::kPgDn)}},
      {"Ins", {K::kExtended, scan(ScanCode::kInsert)}},
      {"Del", {K::kExtended, scan(ScanCode::kDelete)}},
      {"Ctrl-Break", {K::kCtrlBreak, 0}},
  }};
  for (const Named& named : names) {
    if (EqualsIgnoringCase(word, named.name)) return named.key;
  }
  // Function keys are tried last: plain first, then with the Shift-, Ctrl- and Alt- prefixes, each
  // family counted from its own first scan code.
  if (auto key = FunctionKey(word, "", scan(ScanCode::kF1))) return key;
  if (auto key = FunctionKey(word, "Shift-", scan(ScanCode::kShiftF1))) return key;
  if (auto key = FunctionKey(word, "Ctrl-", scan(ScanCode::kCtrlF1))) return key;
  if (auto key = FunctionKey(word, "Alt-", scan(ScanCode::kAltF1))) return key;
  return std::nullopt;
}

// The characters of a "text" token as keys.
bool KeysOfText(const Token& token, std::vector<ScriptKey>& keys, std::string& error) {
  // Every character must decode and have a code page 437 equivalent; the first that fails ends the
  // parse, with the whole text shown as the token.
  const auto points = DecodeUtf8(token.text);
  if (!points) {
    error = Fault(token.line, token.text, "text is not UTF-8");
    return false;
  }
  if (points->empty()) {
    // The token shown is "" because the empty text itself would show nothing.
    error = Fault(token.line, "\"\"", "empty text");
    return false;
  }
  for (const char32_t point : *points) {
    const auto c = Cp437Of(point);
    if (!c) {
      error = Fault(token.line, token.text, "text holds a character no key types");
      return false;
    }
    keys.push_back({ScriptKey::Kind::kChar, *c});
  }
  return true;
}

// Only unquoted words are output steps; "colors" is accepted as another spelling of "colours".
bool IsOutputWord(const Token& token) {
  return !token.quoted && (token.text == "dump" || token.text == "colours" ||
                           token.text == "colors" || token.text == "snap");
}

class Parser {
 public:
  explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

  // Steps are appended in script order until the tokens run out or the first fault, whose message
  // is left in error.
  bool Run(KeyScript& script, std::string& error) {
    while (next_ < tokens_.size()) {
      if (!Step(script, error)) return false;
    }
    return true;
  }

 private:
  bool Step(KeyScript& script, std::string& error) {
    const Token& token = tokens_[next_++];
    if (IsOutputWord(token)) return Output(token, script, error);
    // A leading '+' with at least one more character marks a timed key, so a lone "+" falls
    // through and becomes the character key '+'.
    if (!token.quoted && token.text.size() > 1 && token.text[0] == '+') {
      return Timed(token, script, error);
    }
    if (token.quoted) {
      // Typed one character at a time, each pressed at its own wait.
      std::vector<ScriptKey> keys;
      // "ab" becomes two plain steps, 'a' then 'b', so the program must wait twice; after +N or
      // inside a group the same text is a single step.
      if (!KeysOfText(token, keys, error)) return false;
      for (const ScriptKey& key : keys) {
        script.steps.push_back({ScriptStep::Kind::kKeys, {key}, false, 0, "", token.line});
      }
      return true;
    }
    // A plain key or [group] becomes one untimed step, all its keys pressed at the same wait.
    ScriptStep step{ScriptStep::Kind::kKeys, {}, false, 0, "", token.line};
    if (!Keys(token, step.keys, error)) return false;
    script.steps.push_back(std::move(step));
    return true;
  }

  bool Output(const Token& token, KeyScript& script, std::string& error) {
    ScriptStep step{ScriptStep::Kind::kDump, {}, false, 0, "", token.line};
    if (token.text == "colours" || token.text == "colors") step.kind = ScriptStep::Kind::kColours;
    if (token.text == "snap") {
      step.kind = ScriptStep::Kind::kSnap;
      // The file name is the next token, a word or a quoted text (which may hold blanks); it must
      // exist, must not be a bracket and must not be empty; any other token, even an output word,
      // is taken as the name.
      if (next_ == tokens_.size() || tokens_[next_].IsWord("[") || tokens_[next_].IsWord("]") ||
          tokens_[next_].text.empty()) {
        error = Fault(token.line, token.text, "needs the name of a PNG file after it");
        return false;
      }
      step.file = tokens_[next_++].text;
    }
    script.steps.push_back(std::move(step));
    return true;
  }

  bool Timed(const Token& token, KeyScript& script, std::string& error) {
    // The delay is parsed as an unsigned 32-bit count of milliseconds, so a sign, a non-digit or a
    // value past that range is refused; "+250 Enter" gives a timed step of 250 ms holding key 13.
    const std::string_view digits = std::string_view(token.text).substr(1);
    std::uint32_t delay_ms = 0;
    const auto [end, status] =
        std::from_chars(digits.data(), digits.data() + digits.size(), delay_ms);
    if (status != std::errc() || end != digits.data() + digits.size()) {
      error = Fault(token.line, token.text, "not a delay in milliseconds");
      return false;
    }
    // The delay must govern a key: the end of the script, an output word, a closing bracket or
    // another +N after it is a fault; an opening bracket is allowed and starts a group.
    if (next_ == tokens_.size() || IsOutputWord(tokens_[next_]) || tokens_[next_].IsWord("]") ||
        (!tokens_[next_].quoted && tokens_[next_].text.size() > 1 &&
         tokens_[next_].text[0] == '+')) {
      error = Fault(token.line, token.text, "must be followed by a key, a \"text\" or a [group]");
      return false;
    }
    ScriptStep step{ScriptStep::Kind::kKeys, {}, true, delay_ms, "", token.line};
    if (!Keys(tokens_[next_++], step.keys, error)) return false;
    script.steps.push_back(std::move(step));
    return true;
  }

  // The keys of one key, one "text" (all its characters) or one [group].
  bool Keys(const Token& token, std::vector<ScriptKey>& keys, std::string& error) {
    // Keys appends to the caller's list, so a group gathers the keys of all its members into one
    // step.
    if (token.quoted) return KeysOfText(token, keys, error);
    // A ']' reaching here has no open group, since Group consumes its own closing bracket before
    // it calls Keys.
    if (token.text == "]") {
      error = Fault(token.line, token.text, "closes a group that was never opened");
      return false;
    }
    if (token.text == "[") return Group(token, keys, error);
    const auto key = KeyOfWord(token.text);
    if (!key) {
      error = Fault(token.line, token.text, "not a key");
      return false;
    }
    keys.push_back(*key);
    return true;
  }

  bool Group(const Token& open, std::vector<ScriptKey>& keys, std::string& error) {
    while (next_ < tokens_.size()) {
      const Token& token = tokens_[next_++];
      // The closing bracket is consumed here; keys is the step's own list, so it is still empty
      // only for "[ ]".
      if (token.IsWord("]")) {
        if (keys.empty()) {
          error = Fault(open.line, "[]", "a group needs at least one key");
          return false;
        }
        return true;
      }
      // Groups do not nest and hold no output steps or delays, so all the keys of a group are
      // pressed together.
      if (token.IsWord("[") || IsOutputWord(token) ||
          (!token.quoted && token.text.size() > 1 && token.text[0] == '+')) {
        error = Fault(token.line, token.text, "cannot stand inside a [group]");
        return false;
      }
      if (!Keys(token, keys, error)) return false;
    }
    // Running out of tokens inside a group is reported at the line of its '['.
    error = Fault(open.line, open.text, "group without its closing ']'");
    return false;
  }

  // The tokens are only borrowed: a Parser must not outlive the vector it was built on, as in
  // ParseKeyScript, where it lives for one expression.
  const std::vector<Token>& tokens_;
  std::size_t next_ = 0;
};

}  // namespace

std::shared_ptr<const KeyScript> ParseKeyScript(std::string_view text, std::string& error) {
  std::vector<Token> tokens;
  // Either stage fills error and returns nullptr; on success the steps are handed out as const
  // through a shared pointer.
  if (!Tokenize(text, tokens, error)) return nullptr;
  auto script = std::make_shared<KeyScript>();
  if (!Parser(tokens).Run(*script, error)) return nullptr;
  return script;
}

// Each key kind goes to its own keyboard call: a character key pushes its code page 437 byte, an
// extended key its scan code.
void PressScriptKey(const ScriptKey& key, Keyboard& keyboard) {
  switch (key.kind) {
    case ScriptKey::Kind::kChar:
      keyboard.PushChar(key.code);
      break;
    case ScriptKey::Kind::kExtended:
      keyboard.PushExtended(key.code);
      break;
    case ScriptKey::Kind::kCtrlBreak:
      keyboard.PressCtrlBreak();
      break;
  }
}

}  // namespace pc
