#include "text/unicode_lowercase.hpp"

#include <cstdint>
#include <limits>
#include <memory>

#include <unicode/ucasemap.h>

#include "text/ascii.hpp"

namespace velloquin::text {
namespace {

struct CaseMapClose {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One case map per thread: opening one loads the root locale's data, and a map is not safe
// to share between threads.
UCaseMap* root_case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapClose> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* opened = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) opened = nullptr;
    return std::unique_ptr<UCaseMap, CaseMapClose>(opened);
  }();
  return map.get();
}

}  // namespace

std::string to_lower_full(std::string_view utf8) {
  // Without the case data, ASCII letters are still lowered, so that keys at least agree
  // on the common case.
  UCaseMap* map = root_case_map();
  if (map == nullptr || utf8.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 3)) {
    return ascii_lowercase(utf8);
  }
  const auto length = static_cast<std::int32_t>(utf8.size());
  // Lower-casing grows a character by at most three times its length in UTF-8; try the
  // input's size first and grow once when ICU asks for more.
  std::string out(utf8.size(), '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t written = ucasemap_utf8ToLower(map, out.data(), static_cast<std::int32_t>(out.size()),
                                                      utf8.data(), length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(written), '\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    out.resize(static_cast<std::size_t>(written));
    return out;
  }
  return ascii_lowercase(utf8);
}

}  // namespace velloquin::text
