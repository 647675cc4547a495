#include "json/reader_error.hpp"

#include <algorithm>
#include <utility>

namespace velloquin::json {

std::string ReaderError::text() const {
  std::string out = reason;
  out += " at line ";
  out += std::to_string(line);
  out += " column ";
  out += std::to_string(column);
  return out;
}

ReaderError reader_error_at(std::string_view text, std::size_t point, std::string reason) {
  point = std::min(point, text.size());
  // Lines are counted only when an error is made, so reading itself never pays for them.
  const std::string_view before = text.substr(0, point);
  const std::size_t feeds = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t column = last_feed == std::string_view::npos ? point : point - last_feed - 1;
  return ReaderError{std::move(reason), feeds + 1, column};
}

}  // namespace velloquin::json
