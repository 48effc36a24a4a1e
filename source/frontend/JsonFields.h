// What the strict readers of the profile's JSON files (scores.json,
// practice.json) share: whole numbers in a range, a name quoted for a
// one-line reason, and the format version read before anything else.
// Only a frontend source that links nlohmann-json includes it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace json_fields {

using json = nlohmann::json;

// `key` in JSON's quotes and escapes: a name with a line break stays one line.
inline std::string Quoted(const std::string& key) {
  return json(key).dump(-1, ' ', true, json::error_handler_t::replace);
}

// A whole number from `low` to `high`, written as JSON writes one.
inline bool IntegerIn(const json& value, std::int64_t low, std::int64_t high, std::int64_t& out) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(high)) return false;
    out = static_cast<std::int64_t>(v);
  } else if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
  } else {
    return false;
  }
  return out >= low && out <= high;
}

// The object's "version" is `version`: false otherwise, with the reason, and
// `newer` set for a later one (`what`: "table format").
inline bool ReadsVersion(const json& object, int version, const char* what, std::string& error,
                         bool& newer) {
  std::int64_t found = 0;
  if (!object.contains("version") ||
      !IntegerIn(object["version"], 0, std::numeric_limits<std::int64_t>::max(), found)) {
    error = "no format version";
    return false;
  }
  if (found > version) {
    newer = true;
    error = "made by a newer version of the game (" + std::string(what) + " " +
            std::to_string(found) + "; this game reads format " + std::to_string(version) + ")";
    return false;
  }
  if (found != version) {
    error = "unknown " + std::string(what) + " " + std::to_string(found);
    return false;
  }
  return true;
}

}  // namespace json_fields
