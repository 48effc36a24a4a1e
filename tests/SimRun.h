// Runs the shtsim executable and reads back its trace.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

struct SSimResult {
  int Status = -1;
  std::string Out;
  std::string Err;
  // The trace, one parsed JSON object per line of Out.
  std::vector<nlohmann::json> Lines() const;
};

// Runs shtsim with `args` in the source directory; `input`, when not empty,
// is written to a script file passed as --input.
SSimResult RunSim(const std::string& args, const std::string& input = "");

// The whole of a file, or nothing when it cannot be read.
std::string ReadFile(const std::string& path);

// shtsim's status for `args`, its output and errors handed back.
inline int Sim(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
  SSimResult run = RunSim(args);
  if (out != nullptr) *out = std::move(run.Out);
  if (err != nullptr) *err = std::move(run.Err);
  return run.Status;
}
