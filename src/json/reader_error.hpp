#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace velloquin::json {

// A failure met while reading JSON text: why, and where. The position is the point
// just after the last byte the reader examined: `line` is 1 plus the line feeds
// before that point, `column` the bytes between the last line feed before it (or
// the start) and the point. An empty input fails at line 1, column 0.
struct ReaderError {
  std::string reason;
  std::size_t line = 1;
  std::size_t column = 0;

  // "<reason> at line <L> column <C>": the form callers put into an error's detail.
  std::string text() const;

  friend bool operator==(const ReaderError&, const ReaderError&) = default;
};

// The reason for a number too large for what takes it: a 64-bit float, or an unsigned
// 128-bit integer.
inline constexpr std::string_view kNumberOutOfRange = "number out of range";

template <class T>
using ReadResult = std::expected<T, ReaderError>;
using ReadStatus = std::expected<void, ReaderError>;

// The error `reason` placed at byte offset `point` of `text` (clamped to its length).
ReaderError reader_error_at(std::string_view text, std::size_t point, std::string reason);

}  // namespace velloquin::json
