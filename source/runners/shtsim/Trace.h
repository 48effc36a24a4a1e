// One JSON line per pass: the game's shared state, the lists and what was drawn and played.
#pragma once

#include <cstdio>
#include <string>

class CHeadlessPlatform;

struct STraceOptions {
  bool Objects = false;  // every task of every list
  bool Draws = false;    // image draws among the events
};

class CTraceWriter {
 public:
  CTraceWriter(std::FILE* out, STraceOptions options) : Out(out), Options(options) {}
  // Writes the line of pass `frame` as the game and the platform stand now.
  void WritePass(int frame, const CHeadlessPlatform& platform);

 private:
  std::FILE* Out;
  STraceOptions Options;
  std::string Line;  // reused for every line
};

// The C++ name of a task's dynamic class, e.g. "CEnemyA3".
const std::string& ClassNameOf(const void* task);
