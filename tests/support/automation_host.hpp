#pragma once

// Test support: the built automation host, run once over a file of call lines.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "support/run_program.hpp"

namespace velloquin::testing {

inline std::string automation_program() {
  const char* dir = std::getenv("VELLOQUIN_BIN_DIR");
  return std::string(dir != nullptr ? dir : VELLOQUIN_TEST_BIN_DIR) + "/velloquin-automation";
}

// Writes `lines` to a file in `folder`, runs the host over it to the end of input, and gives
// the reply lines by call id, as the host wrote them.
inline std::map<int, std::string> run_automation_host(const std::filesystem::path& folder,
                                                      const std::vector<std::string>& lines) {
  const auto input = folder / "input.jsonl";
  {
    std::ofstream out(input);
    for (const std::string& line : lines) out << line << '\n';
  }
  const auto run = run_program({automation_program()}, input.string());
  EXPECT_EQ(run.start_error, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::map<int, std::string> replies;
  std::size_t start = 0;
  while (start < run.out.size()) {
    const std::size_t end = run.out.find('\n', start);
    const std::string line = run.out.substr(start, end - start);
    start = end == std::string::npos ? run.out.size() : end + 1;
    auto value = json::parse_value(line);
    EXPECT_TRUE(value.has_value()) << line;
    if (!value) continue;
    replies[static_cast<int>(value->as_object().at("id").as_number().u)] = line;
  }
  return replies;
}

}  // namespace velloquin::testing
