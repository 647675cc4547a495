/*
 * Each edit splits the text into lines or searches it, changes one place and returns a new text,
 * so the caller's original stays usable for the next case.
 */
#pragma once

// Test support: small edits of a document's text, line by line, for tables of broken files.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace velloquin::model::test {

// A final newline adds no empty last line, but inner empty lines are kept: "a\n\nb\n" gives "a",
// "" and "b".
inline std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Ends every line with a newline, so a text that lacked the last one gains it.
inline std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + '\n';
  return out;
}

// Line numbers count from 1, as the reader's positions do.
inline std::string insert_after(std::string_view text, std::size_t line, std::string added) {
  auto lines = split_lines(text);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line), std::move(added));
  return join_lines(lines);
}

// Both ends are included and count from 1; equal numbers remove one line.
inline std::string remove_lines(std::string_view text, std::size_t first, std::size_t last) {
  auto lines = split_lines(text);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first - 1),
              lines.begin() + static_cast<std::ptrdiff_t>(last));
  return join_lines(lines);
}

// Changes the first occurrence only; a text that is not found fails the test but comes back
// unchanged.
inline std::string replace_once(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace velloquin::model::test
