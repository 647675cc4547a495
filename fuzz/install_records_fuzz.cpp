// Arbitrary bytes as what a killed install can leave in its staging folder: its journal, its owner mark.
// Besides crashes it checks that a journal that reads writes a text that reads back to the same journal,
// and that a mark reads as a mark only when it is one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "export/install/install_records.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velloquin::export_;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (owner_mark_form(bytes)) check(bytes.ends_with('\n') && bytes.size() < 64);

  auto journal = parse_install_journal(bytes);
  if (!journal) return 0;
  auto text = install_journal_text(journal->artifacts);
  check(text.has_value());
  if (journal->committed) *text += kJournalCommitRecord;
  if (journal->ended) *text += kJournalEndedRecord;
  check(parse_install_journal(*text) == journal);
  return 0;
}
