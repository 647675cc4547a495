// Arbitrary bytes through every way the JSON reader is driven: both trees, a skip,
// and a record-like walk that mixes reading, skipping and refusing values. Besides
// crashes it checks that the ways agree with one another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/parse.hpp"
#include "json/reader.hpp"

namespace {

using velloquin::json::Reader;
using velloquin::json::ReaderError;
using velloquin::json::ReadStatus;
using velloquin::json::ValueKind;

void check(bool condition) {
  if (!condition) std::abort();
}

// Reads an object field by field as a lenient record would: keys starting with 's'
// are skipped, keys starting with 'u' refused as the wrong type, the rest read as
// buffered values; arrays are read as a record of two members in array form.
ReadStatus walk(Reader& r) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == ValueKind::object) {
    if (auto s = r.begin_object(); !s) return s;
    for (;;) {
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) return {};
      const char first = (*key)->empty() ? '\0' : (**key)[0];
      if (first == 's') {
        if (auto s = r.skip_value(); !s) return s;
      } else if (first == 'u') {
        auto found = r.read_unexpected();
        if (!found) return std::unexpected(found.error());
        return std::unexpected(r.error_here("invalid type"));
      } else if (auto b = velloquin::json::read_buffered(r); !b) {
        return std::unexpected(b.error());
      }
    }
  }
  if (*kind == ValueKind::array) {
    if (auto s = r.begin_array(); !s) return s;
    for (int field = 0; field < 2; ++field) {
      auto more = r.has_next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) return std::unexpected(r.error_here("invalid length"));
      if (auto s = walk(r); !s) return s;
    }
    return r.end_fixed_array();
  }
  return r.skip_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto value = velloquin::json::parse_value(text);
  auto buffered = velloquin::json::parse_buffered(text);
  // The two trees are read by the same steps, so they fail alike.
  check(value.has_value() == buffered.has_value());
  if (!value) check(value.error() == buffered.error());
  if (!value) check(!value.error().text().empty());

  Reader skipper(text);
  ReadStatus skipped = skipper.skip_value();
  if (skipped) skipped = skipper.finish();
  // Skipping converts nothing, so it accepts whatever reading accepts.
  if (value) check(skipped.has_value());

  Reader walker(text);
  ReadStatus walked = walk(walker);
  if (walked) walked = walker.finish();
  if (!walked) check(walked.error().line >= 1);
  return 0;
}
