// Runs the shtsim executable and reads back its trace.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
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
