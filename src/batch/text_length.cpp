#include "batch/text_length.hpp"

#include "limits/utf8.hpp"

namespace velloquin::batch {
namespace {

struct Step {
  std::size_t bytes;
  bool beyond_bmp;
};

Step step_at(std::string_view text, std::size_t at) {
  const auto decoded = limits::utf8::decode_at(text, at);
  if (!decoded) return Step{1, false};
  return Step{decoded->length, decoded->scalar > 0xFFFF};
}

}  // namespace

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += step_at(text, at).bytes) ++count;
  return count;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Step step = step_at(text, at);
    units += step.beyond_bmp ? 2 : 1;
    at += step.bytes;
  }
  return units;
}

std::string_view first_characters(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < limit && at < text.size(); ++count) at += step_at(text, at).bytes;
  return text.substr(0, at);
}

}  // namespace velloquin::batch
