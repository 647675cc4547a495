// Arbitrary bytes as a project file and as a batch file. Besides crashes it checks
// that the loose header read accepts whatever the strict read accepts, and that a
// document that was read writes a text that reads back to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/batch/batch_file.hpp"
#include "model/project/project_file.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

template <class Decode, class Encode, class Header, class Strict>
void exercise(std::string_view bytes, Decode decode, Encode encode, Header header, Strict strict) {
  if (strict(bytes)) check(header(bytes).has_value());
  auto document = decode(bytes);
  if (!document) {
    check(!document.error().message.empty());
    return;
  }
  auto text = encode(*document);
  if (!text) return;  // the indented text of a compact file may outgrow the limit
  auto again = decode(*text);
  check(again.has_value() && *again == *document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velloquin::model;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  exercise(
      bytes, [](std::string_view b) { return decode_project_file(b); },
      [](const ProjectDocumentV1& d) { return encode_project_file(d); },
      [](std::string_view b) { return deserialize_project_header(b); },
      [](std::string_view b) { return deserialize_project_document(b); });
  exercise(
      bytes, [](std::string_view b) { return decode_batch_file(b); },
      [](const BatchDocumentV1& d) { return encode_batch_file(d); },
      [](std::string_view b) { return deserialize_batch_header(b); },
      [](std::string_view b) { return deserialize_batch_document(b); });
  return 0;
}
