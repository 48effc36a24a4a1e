/*
 * Reads a script of held keys, one pass or range of passes to a line, and tells which keys are
 * down at a given pass. Parsing splits each line into words and appends one hold per good line;
 * the lookup then scans those holds. Parsing stops at the first bad line, and the holds of the
 * lines before it stay.
 */
#include "InputScript.h"

#include <charconv>
#include <sstream>
#include <string_view>

namespace {
// A key's position here is its bit in the mask, so the order matters: Z, at index 4, is 16.
constexpr std::string_view KeyNames[] = {"LEFT", "UP", "RIGHT", "DOWN", "Z", "X", "ESC"};
constexpr std::int64_t MaxFrame = 2147483647;  // a pass number is a 32-bit frame counter

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits off the next blank-separated word of `rest`.
std::string_view NextWord(std::string_view& rest) {
  std::size_t start = 0;
  while (start < rest.size() && IsSpace(rest[start])) start++;
  std::size_t end = start;
  while (end < rest.size() && !IsSpace(rest[end])) end++;
  std::string_view word = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return word;
}

// The whole word must be digits: "12x" stops short of the end and is refused, as is a number too
// big for 64 bits.
bool ParseFrame(std::string_view text, std::int64_t& frame) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, frame);
  return ec == std::errc() && ptr == end && frame >= 0 && frame <= MaxFrame;
}
}  // namespace

bool CInputScript::Parse(std::istream& in, std::string& error) {
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    std::string_view rest(line);
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos)
      rest = rest.substr(0, hash);
    std::string_view range = NextWord(rest);
    if (range.empty()) continue;

    auto fail = [&](const std::string& why) {
      error = "input line " + std::to_string(number) + ": " + why;
      return false;
    };
    SHold hold{0, 0, 0};
    const std::size_t dash = range.find('-');
    // Without a dash the npos length takes the whole word, and the hold lasts one pass.
    if (!ParseFrame(range.substr(0, dash), hold.First)) return fail("bad pass number");
    hold.Last = hold.First;
    if (dash != std::string_view::npos && !ParseFrame(range.substr(dash + 1), hold.Last)) {
      return fail("bad pass range");
    }
    if (hold.Last < hold.First) return fail("range ends before it starts");
    for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
      int key = 0;
      while (key < static_cast<int>(std::size(KeyNames)) && KeyNames[key] != word) key++;
      if (key == static_cast<int>(std::size(KeyNames))) {
        return fail("unknown key '" + std::string(word) + "'");
      }
      // "LEFT Z" gives 1 | 16 = 17; naming a key twice changes nothing.
      hold.Keys |= static_cast<KeyMask>(1u << key);
    }
    if (hold.Keys == 0) return fail("no key named");
    Holds.push_back(hold);
    // Lines may come in any order, so the furthest end is kept.
    if (hold.Last > LastFrame) LastFrame = hold.Last;
  }
  return true;
}

bool CInputScript::Parse(const std::string& text, std::string& error) {
  std::istringstream in(text);
  return Parse(in, error);
}

CInputScript::KeyMask CInputScript::KeysAt(std::int64_t frame) const {
  KeyMask keys = 0;
  for (const SHold& hold : Holds) {
    // Both ends count, and overlapping holds add their keys together.
    if (frame >= hold.First && frame <= hold.Last) keys |= hold.Keys;
  }
  return keys;
}
