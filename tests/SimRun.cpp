/*
 * Runs the simulator through the shell, catching its output in a temporary folder that is removed
 * afterwards, and parses the trace on request.
 */
#include "SimRun.h"

#include <unistd.h>

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<nlohmann::json> SSimResult::Lines() const {
  std::vector<nlohmann::json> lines;
  std::istringstream in(Out);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

SSimResult RunSim(const std::string& args, const std::string& input) {
  char dir[] = "/tmp/shtsim-test-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string base(dir);
  // args goes to the shell unquoted, so it may hold several arguments.
  std::string command = std::string("cd '") + SOURCE_DIR + "' && '" + SHTSIM_PATH + "' " + args;
  if (!input.empty()) {
    // The unnamed stream closes at the end of this statement, so the script is written out before
    // the command starts.
    std::ofstream(base + "/input.txt") << input;
    command += " --input '" + base + "/input.txt'";
  }
  command += " >'" + base + "/out' 2>'" + base + "/err'";
  SSimResult result;
  const int status = std::system(command.c_str());
  // The result is -1 when the shell could not be started or did not exit normally.
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Out = ReadFile(base + "/out");
  result.Err = ReadFile(base + "/err");
  std::remove((base + "/input.txt").c_str());
  std::remove((base + "/out").c_str());
  std::remove((base + "/err").c_str());
  rmdir(dir);
  return result;
}
