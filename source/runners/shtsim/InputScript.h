// The keys a headless run holds down, pass by pass, read from a script.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// Lines `FIRST[-LAST] KEY [KEY ...]`: the keys are down during passes FIRST to
// LAST inclusive. Keys LEFT UP RIGHT DOWN Z X ESC; `#` starts a comment.
class CInputScript {
 public:
  // Bit i stands for the key of KeyState index i.
  using KeyMask = std::uint8_t;

  // Reads a whole script; false with `error` naming the line when it is malformed.
  bool Parse(std::istream& in, std::string& error);
  bool Parse(const std::string& text, std::string& error);

  // The keys down during pass `frame`.
  KeyMask KeysAt(std::int64_t frame) const;
  // One past the last pass any line covers (0 for an empty script).
  std::int64_t End() const { return LastFrame + 1; }

 private:
  struct SHold {
    std::int64_t First;
    std::int64_t Last;
    KeyMask Keys;
  };
  std::vector<SHold> Holds;
  std::int64_t LastFrame = -1;
};
