/*
 * Turns arbitrary bytes into well-formed UTF-8 by copying good runs whole and putting a
 * replacement character between them wherever decoding fails.
 */
#include "text/lossy_utf8.hpp"

#include <cstdint>

#include "text/utf8.hpp"

namespace velloquin::text {

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  std::size_t clean_from = 0;  // well-formed bytes are copied in runs, not one scalar at a time
  while (at < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    // The strict decoder decides, because the lossy one answers U+FFFD for a real U+FFFD in the
    // input too.
    if (auto decoded = decode_utf8_at(bytes, at)) {
      at += decoded->length;
      continue;
    }
    out.append(bytes.substr(clean_from, at - clean_from));
    append_utf8(out, kReplacementCharacter);
    at += decode_utf8_lossy_at(bytes, at).length;
    clean_from = at;
  }
  out.append(bytes.substr(clean_from));
  return out;
}

std::string lossy_path_text(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

}  // namespace velloquin::text
